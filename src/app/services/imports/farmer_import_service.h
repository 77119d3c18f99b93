#pragma once

#include "services/imports/roster_format_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

// A farmer roster file (CSV, or the XLSX workbook read by FarmerRosterTemplate) turned into
// the normalised rows the roster import stages on the backend: headers checked, the farmer
// number and aggregator columns renamed, phones brought to "+" and 10 to 15 digits. A parse
// returns every row or fails as a whole with a RosterFormatError the screen shows.
class FarmerImportService
{
public:
    using RosterRow = QVariantMap;
    using LogContext = QList<QPair<QString, QVariant>>;

    // Refused before any parsing: a file this large is not a roster someone typed.
    static constexpr qint64 kMaxFileBytes = qint64(25) * 1024 * 1024;
    static constexpr int kMaxRows = 50'000;

    // A picked roster file, read, parsed and hashed.
    struct LoadedRoster
    {
        QString fileName;
        QList<RosterRow> rows;
        QString fileHash; // SHA-256 of the file's bytes, whatever its type
    };
    // Reads the file at `path` and parses it (parseUpload) on a worker thread, so a large
    // roster does not hold up the window. A file that cannot be opened or read fails with
    // StateError "Could not read the selected file."; a bad roster with its
    // RosterFormatError. At most one byte over the size limit is read: the parse refuses it.
    static QCoro::Task<LoadedRoster> loadRosterFile(QString path);

    static QList<RosterRow> parseUpload(const QByteArray &bytes, const QString &fileName);
    static QList<RosterRow> parseCsv(const QString &text);
    static QStringList splitCsvLine(const QString &line);
    static void assertImportHeaders(const QStringList &headers);
    static RosterRow normalizeImportRow(const RosterRow &row, bool coercePhoneFromSpreadsheet = false);

    static QString normalizeRosterImportPhone(const QString &phone);
    static QString normalizeRosterImportPhoneFromSpreadsheet(const QString &phone, const QVariant &rowNumber);
    // The lenient form shared with the reception desk's walk-in registration.
    static QString normalizePhone(const QString &phone);
    static QString phoneDigits(const QString &text);

    static QString fileSha256(const QString &text);
    static QString fileSha256Bytes(const QByteArray &bytes);
    // The p_file_hash of an upload: a workbook (".xlsx", ".xlsm") by its bytes, any other
    // file by fileSha256 of its bytes taken one character each.
    static QString uploadHash(const QByteArray &bytes, const QString &fileName);

    // Diagnostic lines of a failed parse. Phones in them are masked and names are left out:
    // the debug console is not a place for a farmer's identity.
    static void logRosterImportFailure(const QString &stage, const LogContext &context,
                                       const RosterFormatError &failure, const QString &stackTrace = {});

    // Trims every Unicode white space and the byte order mark from both ends.
    static QString trimRosterText(const QString &text);
    // Splits at LF, CR LF or CR.
    static QStringList splitRosterLines(const QString &text);
    // The row-count guard shared by both readers.
    static void checkRowCount(qsizetype rows);
};
