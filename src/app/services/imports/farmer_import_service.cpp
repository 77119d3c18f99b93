/*
 * Turns the bytes of a roster file into normalised rows and a hash of the upload. loadRosterFile
 * does the reading on a worker thread and calls parseUpload, which sends workbooks to
 * FarmerRosterTemplate and decodes other files for parseCsv. Both readers come back here for the
 * shared rules: the row limit, the required headers, the renamed columns and the phone format.
 * Failures travel as RosterFormatError and are logged with phones masked before they are thrown
 * on. No state is kept between calls.
 */
#include "services/imports/farmer_import_service.h"

#include "services/auth/app_state_auth.h"
#include "services/imports/farmer_roster_template.h"
#include "utils/state_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

// Defined once here; farmer_roster_template.cpp declares the same category and logs to it.
Q_LOGGING_CATEGORY(lcRosterImport, "kavendu.imports.roster")

namespace {

// QChar::isSpace does not count U+FEFF, so it is tested by itself. A mark left at the start of a
// text would otherwise stick to the first header and make that column look missing.
bool isRosterSpace(QChar c)
{
    // Unicode white space and the byte order mark.
    return c.isSpace() || c == QChar(0xFEFF);
}

QString rosterValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

// Masks every phone-like text in a diagnostic line: a "+" and digits, or seven digits or more.
QString redactRosterPhones(const QString &text)
{
    // The second branch counts characters, not digits: a digit, at least five digits, blanks,
    // hyphens or parentheses, then a digit. So 1234567 matches, and so does a hyphenated date or
    // an eight-digit ID number.
    static const QRegularExpression phoneLike(QStringLiteral(R"(\+\d[\d \-()]*\d|\d[\d \-()]{5,}\d)"));
    QString out;
    qsizetype last = 0;
    auto it = phoneLike.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous match and this one untouched; the tail after the
        // last match is added below the loop.
        out += text.mid(last, match.capturedStart() - last);
        out += AppStateAuth::maskPhone(match.captured());
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

void writeRosterLine(const QString &line)
{
    qCInfo(lcRosterImport).noquote() << line;
}

bool hasRosterValue(const FarmerImportService::RosterRow &row, const QString &key)
{
    const QVariant value = row.value(key);
    return value.isValid() && !value.isNull();
}

} // namespace

// Moves two indices inwards. The end index never passes the start, so a text of nothing but blanks
// gives an empty string.
QString FarmerImportService::trimRosterText(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isRosterSpace(text.at(start)))
        ++start;
    while (end > start && isRosterSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QStringList FarmerImportService::splitRosterLines(const QString &text)
{
    // CR LF has to come first in the pattern. With CR tried first, each Windows line break would
    // split twice and put an empty line between the rows, which would double the row numbers.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// Exactly kMaxRows rows still pass. The L in the placeholder groups the digits by the default
// locale, for example 50,000.
void FarmerImportService::checkRowCount(qsizetype rows)
{
    if (rows > kMaxRows)
        throw RosterFormatError(QStringLiteral("The roster has more than %L1 rows. Split it into smaller files and import them one by one.")
                                    .arg(kMaxRows));
}

QCoro::Task<FarmerImportService::LoadedRoster> FarmerImportService::loadRosterFile(QString path)
{
    // Carries either a roster or an exception out of the worker. A QFuture rethrows only
    // QException types as themselves and wraps others in QUnhandledException, so the failure
    // travels as a value and reaches the caller with its own type.
    struct Attempt
    {
        LoadedRoster roster;
        std::exception_ptr failure;
    };
    QFuture<Attempt> future = QtConcurrent::run([path] {
        Attempt attempt;
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw StateError(QStringLiteral("Could not read the selected file."));
            // The extra byte is what lets parseUpload tell a file over the limit from one exactly
            // at it.
            const QByteArray bytes = file.read(kMaxFileBytes + 1);
            // An empty read can mean a failure or an empty file, and only the error state tells
            // them apart. An empty text file goes on to the parser, which has its own message for
            // it.
            if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
                throw StateError(QStringLiteral("Could not read the selected file."));
            attempt.roster.fileName = QFileInfo(path).fileName();
            attempt.roster.rows = parseUpload(bytes, attempt.roster.fileName);
            // Comes after the parse, so a refused roster is never hashed.
            attempt.roster.fileHash = uploadHash(bytes, attempt.roster.fileName);
        } catch (...) {
            attempt.failure = std::current_exception();
        }
        return attempt;
    });
    Attempt attempt = co_await future;
    // Rethrown after the await, in the coroutine, so the caller catches it as if the parse had run
    // there.
    if (attempt.failure)
        std::rethrow_exception(attempt.failure);
    co_return attempt.roster;
}

// Chooses the reader by the file name's ending, in any letter case, and not by looking at the
// content. A format failure is logged here and thrown on unchanged; a row failure has then been
// logged twice, first with its row and then with the file name.
QList<FarmerImportService::RosterRow> FarmerImportService::parseUpload(const QByteArray &bytes, const QString &fileName)
{
    writeRosterLine(QStringLiteral("[FarmerRosterImport] parseUpload file=%1 bytes=%2").arg(fileName).arg(bytes.size()));
    try {
        if (bytes.size() > kMaxFileBytes)
            throw RosterFormatError(QStringLiteral("The file is larger than 25 MiB and was not read. A roster of farmers is far smaller: check that this is the right file."));
        const QString lower = fileName.toLower();
        if (lower.endsWith(QLatin1String(".xlsx")) || lower.endsWith(QLatin1String(".xlsm")))
            return FarmerRosterTemplate::parseWorkbookBytes(bytes);
        // All the bytes are at hand, so the decoder is stateless: a character cut off at the end
        // of the file counts as an error instead of being held back for a next piece.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding takes place when the result becomes a QString, so hasError has an answer
        // only after this line.
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            throw RosterFormatError(QStringLiteral("The file is not UTF-8 text. Save the roster as CSV UTF-8 and try again."));
        return parseCsv(text);
    } catch (const RosterFormatError &failure) {
        logRosterImportFailure(QStringLiteral("parseUpload"), {{QStringLiteral("filename"), fileName}}, failure);
        throw;
    }
}

// The first non-blank line is the header and each later one a row. The first row with a bad phone
// is logged and ends the whole parse, so a caller never gets part of a roster.
QList<FarmerImportService::RosterRow> FarmerImportService::parseCsv(const QString &text)
{
    // Trimming the whole text first drops blank lines above the header, so the first line left is
    // the header.
    const QString trimmed = trimRosterText(text);
    if (trimmed.isEmpty())
        throw RosterFormatError(QStringLiteral("CSV file is empty"));
    const QStringList lines = splitRosterLines(trimmed);
    // One is taken off for the header. Blank lines between rows still count towards the limit.
    checkRowCount(lines.size() - 1);

    QStringList headers;
    // Trimmed and lower-cased because these texts become the row keys and are compared exactly
    // from here on.
    for (const QString &field : splitCsvLine(lines.first()))
        headers.append(trimRosterText(field).toLower());
    assertImportHeaders(headers);

    QList<RosterRow> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = trimRosterText(lines.at(i));
        if (line.isEmpty())
            continue;
        const QStringList fields = splitCsvLine(line);
        RosterRow row;
        // Counts from the header line, which is 0, so the line right below it is 1. Skipped blank
        // lines still use up a number.
        row.insert(QStringLiteral("row_number"), qint64(i));
        for (qsizetype j = 0; j < headers.size(); ++j) {
            // A line with fewer fields than headers simply lacks the last ones, and fields beyond
            // the headers are not read. Empty values are not inserted, so a key in the row means
            // there is text under it.
            const QString value = j < fields.size() ? trimRosterText(fields.at(j)) : QString();
            if (!value.isEmpty())
                row.insert(headers.at(j), value);
        }
        try {
            rows.append(normalizeImportRow(row));
        } catch (const RosterFormatError &failure) {
            logRosterImportFailure(QStringLiteral("parseCsv row"),
                                   {{QStringLiteral("row_number"), row.value(QStringLiteral("row_number"))},
                                    {QStringLiteral("phone"), row.value(QStringLiteral("phone"))}},
                                   failure);
            throw;
        }
    }
    if (rows.isEmpty())
        throw RosterFormatError(QStringLiteral("No data rows found in CSV"));
    writeRosterLine(QStringLiteral("[FarmerRosterImport] parseCsv ok rows=%1").arg(rows.size()));
    return rows;
}

// Walks the line once with a flag for being inside quotes, where a comma is plain text. For
// example a,"b,c","d""e" gives three fields: a, then b,c and then d"e.
QStringList FarmerImportService::splitCsvLine(const QString &line)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            // Two quotes inside a quoted field stand for one; the index skips the second so that
            // it does not close the field.
            if (quoted && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                current.append(QLatin1Char('"'));
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == QLatin1Char(',') && !quoted) {
            fields.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last field has no comma after it, so it is added here. An empty line therefore gives one
    // empty field, and "a," gives two.
    fields.append(current);
    return fields;
}

// Expects names already trimmed and lower-cased, as both readers pass them. It reports the first
// missing column only.
void FarmerImportService::assertImportHeaders(const QStringList &headers)
{
    for (const char *key : {"full_name", "phone", "national_id"}) {
        if (!headers.contains(QLatin1String(key)))
            throw RosterFormatError(QStringLiteral("Missing required column: ") + QLatin1String(key));
    }
    if (!headers.contains(QLatin1String("farmer_number")) && !headers.contains(QLatin1String("coop_member_no")))
        throw RosterFormatError(QStringLiteral("Missing required column: farmer_number (legacy coop_member_no also accepted)"));
}

// Works on a copy and leaves one name for each renamed column: farmer_number ends up as
// coop_member_no and aggregator_name as coop_name. When both names hold a value, the one already
// under the target name wins.
FarmerImportService::RosterRow FarmerImportService::normalizeImportRow(const RosterRow &row, bool coercePhoneFromSpreadsheet)
{
    RosterRow copy = row;
    const QString memberKey = QStringLiteral("coop_member_no");
    const QString farmerNumberKey = QStringLiteral("farmer_number");
    if (!hasRosterValue(copy, memberKey) && hasRosterValue(copy, farmerNumberKey))
        copy.insert(memberKey, copy.value(farmerNumberKey));
    // Removed even when its value was not used, so the old key never reaches the result.
    copy.remove(farmerNumberKey);

    const QString coopNameKey = QStringLiteral("coop_name");
    const QString aggregatorKey = QStringLiteral("aggregator_name");
    if (!hasRosterValue(copy, coopNameKey) && hasRosterValue(copy, aggregatorKey))
        copy.insert(coopNameKey, copy.value(aggregatorKey));
    copy.remove(aggregatorKey);

    const QString phoneKey = QStringLiteral("phone");
    // A row without a phone is returned with its columns renamed and no phone check.
    if (!hasRosterValue(copy, phoneKey))
        return copy;
    const QString phone = copy.value(phoneKey).toString();
    if (coercePhoneFromSpreadsheet)
        copy.insert(phoneKey, normalizeRosterImportPhoneFromSpreadsheet(phone, copy.value(QStringLiteral("row_number"))));
    else
        copy.insert(phoneKey, normalizeRosterImportPhone(phone));
    return copy;
}

// The strict rule: a leading "+" is required and everything but digits is dropped after it. "+254
// 712-345-678" leaves 12 digits, within 10 to 15, and becomes "+254712345678".
QString FarmerImportService::normalizeRosterImportPhone(const QString &phone)
{
    const QString trimmed = trimRosterText(phone);
    if (!trimmed.startsWith(QLatin1Char('+')))
        throw RosterFormatError(QStringLiteral("phone must be international E.164 format starting with + (e.g. +254712345678, +256772123456)"),
                                trimmed);
    const QString digits = phoneDigits(trimmed);
    if (digits.size() < 10 || digits.size() > 15)
        throw RosterFormatError(QStringLiteral("phone must have 10–15 digits after the + sign"), trimmed);
    return QLatin1Char('+') + digits;
}

// Spreadsheets often hold a phone as a number, which loses the "+" and may add a fraction:
// 712345678 stored as a real number arrives as "712345678.0". The fraction is cut, the strict rule
// is tried, and only if that fails is the lenient form tried.
QString FarmerImportService::normalizeRosterImportPhoneFromSpreadsheet(const QString &phone, const QVariant &rowNumber)
{
    static const QRegularExpression trailingZeroFraction(QStringLiteral(R"(\.0+$)"));
    QString text = trimRosterText(phone);
    text.remove(trailingZeroFraction);
    try {
        return normalizeRosterImportPhone(text);
    } catch (const RosterFormatError &first) {
        const QString lenient = normalizePhone(text);
        if (!lenient.isEmpty()) {
            try {
                // The lenient form must pass the strict rule too, so a repaired phone has the same
                // shape as one typed correctly.
                const QString repaired = normalizeRosterImportPhone(lenient);
                writeRosterLine(QStringLiteral("[FarmerRosterImport] phone coerced row=%1 raw=\"%2\" → %3")
                                    .arg(rosterValueText(rowNumber), AppStateAuth::maskPhone(text),
                                         AppStateAuth::maskPhone(repaired)));
                return repaired;
            } catch (const RosterFormatError &) {
                // The first failure is the one the user needs to read.
            }
        }
        const QString rowText = rowNumber.isValid() && !rowNumber.isNull() ? rowNumber.toString() : QStringLiteral("?");
        logRosterImportFailure(QStringLiteral("phone normalize (spreadsheet)"),
                               {{QStringLiteral("row_number"), rowText},
                                {QStringLiteral("raw_phone"), text},
                                {QStringLiteral("coerced_attempt"), lenient}},
                               first);
        // Adds the row and the cell's text to the first failure's message, and keeps its source
        // and offset.
        throw RosterFormatError(first.message() + QStringLiteral(" (row ") + rowText
                                    + QStringLiteral(", value read from sheet: \"") + text + QStringLiteral("\")"),
                                first.source(), first.offset());
    }
}

QString FarmerImportService::normalizePhone(const QString &phone)
{
    return AppStateAuth::normalizePhone(trimRosterText(phone));
}

QString FarmerImportService::phoneDigits(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

// For text files with bytes above 127 the result differs from a plain hash of the file: "é",
// stored as C3 A9, is read as two characters and hashed as the four bytes C3 83 C2 A9. Changing
// this would change the hash sent for such files.
QString FarmerImportService::uploadHash(const QByteArray &bytes, const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".xlsx")) || lower.endsWith(QLatin1String(".xlsm")))
        return fileSha256Bytes(bytes);
    // A text roster is hashed as the text of its bytes taken one character each (the hash
    // the backend has always been given for such a file): the file's own hash while every
    // byte is below 128.
    return fileSha256(QString::fromLatin1(bytes));
}

QString FarmerImportService::fileSha256(const QString &text)
{
    return fileSha256Bytes(text.toUtf8());
}

QString FarmerImportService::fileSha256Bytes(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Values, message and source go through the phone mask, but keys and the stage do not. The mask
// covers phone-like text alone, so callers must keep names out of the context they pass.
void FarmerImportService::logRosterImportFailure(const QString &stage, const LogContext &context,
                                                 const RosterFormatError &failure, const QString &stackTrace)
{
    const QString tag = QStringLiteral("[FarmerRosterImport] ");
    writeRosterLine(tag + stage + QStringLiteral(" FAILED"));
    for (const auto &[key, value] : context)
        writeRosterLine(tag + QStringLiteral("  ") + key + QStringLiteral(": ") + redactRosterPhones(rosterValueText(value)));
    writeRosterLine(tag + QStringLiteral("  error: RosterFormatError: ") + redactRosterPhones(failure.message()));
    writeRosterLine(tag + QStringLiteral("  formatException.message: ") + redactRosterPhones(failure.message()));
    const QString offset = failure.offset() ? QString::number(*failure.offset()) : QStringLiteral("null");
    writeRosterLine(tag + QStringLiteral("  formatException.offset: ") + offset);
    if (!failure.source().isEmpty())
        writeRosterLine(tag + QStringLiteral("  formatException.source: ") + redactRosterPhones(failure.source()));
    if (!stackTrace.isEmpty())
        writeRosterLine(tag + stage + QLatin1Char('\n') + stackTrace);
}
