#pragma once

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <xlsxwriter.h>

#include <functional>

// Builds small workbooks with the same writer the template uses, so the reader meets the
// cell kinds a spreadsheet program stores: texts, numbers, booleans, dates and formulas.
namespace RosterWorkbookFixture {

using SheetWriter = std::function<void(lxw_workbook *, lxw_worksheet *)>;

struct SheetSpec
{
    QString name;
    SheetWriter write;
};

inline QByteArray build(const QList<SheetSpec> &sheets)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("fixture.xlsx")));
    lxw_workbook *workbook = workbook_new(path.constData());
    for (const SheetSpec &spec : sheets) {
        const QByteArray name = spec.name.toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.constData());
        spec.write(workbook, sheet);
    }
    workbook_close(workbook);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The number formats of the date cells of one workbook. They belong to that workbook and
// are freed with it, so each workbook the fixture builds makes its own: a later workbook
// may be given the same address, and must not be handed the formats of a freed one.
struct CellFormats
{
    explicit CellFormats(lxw_workbook *workbook)
        : date(workbook_add_format(workbook))
        , moment(workbook_add_format(workbook))
    {
        format_set_num_format(date, "dd/mm/yyyy");
        format_set_num_format(moment, "yyyy-mm-dd hh:mm");
    }
    lxw_format *date;
    lxw_format *moment;
};

// A cell of a row the fixture writes: a text, a whole or real number, a boolean, a date (a
// QDate, or a QDateTime for a moment) or a formula ("=…" text).
inline void writeCell(const CellFormats &formats, lxw_worksheet *sheet, int row, int column, const QVariant &value)
{
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(column);
    switch (value.typeId()) {
    case QMetaType::Bool:
        worksheet_write_boolean(sheet, r, c, value.toBool(), nullptr);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        worksheet_write_number(sheet, r, c, value.toDouble(), nullptr);
        break;
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_datetime(sheet, r, c, &when, formats.date);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime m = value.toDateTime();
        lxw_datetime when{m.date().year(), m.date().month(), m.date().day(), m.time().hour(), m.time().minute(), 0};
        worksheet_write_datetime(sheet, r, c, &when, formats.moment);
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        if (text.startsWith('='))
            worksheet_write_formula(sheet, r, c, text.constData(), nullptr);
        else
            worksheet_write_string(sheet, r, c, text.constData(), nullptr);
    }
    }
}

// A "Roster" sheet: the header keys on row `keyRow` (0-based), then one row per entry.
inline QByteArray roster(const QStringList &keys, const QList<QVariantList> &rows, int keyRow = 2,
                         const QString &sheetName = QStringLiteral("Roster"))
{
    return build({{sheetName, [&](lxw_workbook *workbook, lxw_worksheet *sheet) {
                       const CellFormats formats(workbook);
                       for (int c = 0; c < keys.size(); ++c)
                           writeCell(formats, sheet, keyRow, c, keys.at(c));
                       for (int r = 0; r < rows.size(); ++r) {
                           for (int c = 0; c < rows.at(r).size(); ++c) {
                               if (!rows.at(r).at(c).isNull())
                                   writeCell(formats, sheet, keyRow + 1 + r, c, rows.at(r).at(c));
                           }
                       }
                   }}});
}

inline const QStringList kRosterKeys = {QStringLiteral("farmer_number"), QStringLiteral("full_name"), QStringLiteral("phone"),
                                        QStringLiteral("national_id")};

} // namespace RosterWorkbookFixture
