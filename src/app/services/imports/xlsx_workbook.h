#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>
#include <stdexcept>
#include <variant>

// A spreadsheet cell's value as the workbook stores it. Numbers that carry a date format
// read as dates, times or moments; a whole number reads as an integer so an identity number
// typed as a number does not grow a fraction.
struct XlsxCellValue
{
    struct Formula
    {
        QString text;
        bool operator==(const Formula &) const = default;
    };
    using Value = std::variant<std::monostate, QString, bool, qint64, double, QDate, QDateTime, QTime, Formula>;
    Value value;

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value); }
};

// The look of a cell, as far as the roster template sets it.
struct XlsxCellStyle
{
    bool bold = false;
    bool italic = false;
    double fontSize = 11;
    QString fontColor;  // "#RRGGBB", empty for the default
    QString fillColor;  // "#RRGGBB", empty without a solid fill
    QString horizontal; // "center", "left", … or empty
    QString vertical;
    bool wrap = false;
};

struct XlsxCell
{
    XlsxCellValue value;
    XlsxCellStyle style;
};

// One row of a sheet: the cells it holds, in column order, up to its last cell with a
// value. A column between two held cells that the sheet does not mention holds no cell.
struct XlsxRow
{
    QList<int> columns; // 0-based, ascending
    QList<XlsxCell> cells;

    // One past the last held column; 0 for a row without cells.
    int width() const { return columns.isEmpty() ? 0 : columns.last() + 1; }
    const XlsxCell *at(int column) const;
};

// Columns first..last (0-based) set to one stored width.
struct XlsxColumnWidths
{
    int first = 0;
    int last = 0;
    double width = 0;
};

struct XlsxSheet
{
    QString name;
    // Rows by 0-based index, up to the last row that holds a cell with a value.
    QList<XlsxRow> rows;
    QHash<int, double> rowHeights; // 0-based row -> points, where set
    // The <col> ranges in sheet order; a later range wins where two overlap.
    QList<XlsxColumnWidths> columnRanges;
    int columnCount = 0; // the widest row's width

    const XlsxCell *cell(int row, int column) const;
    // The stored width of a 0-based column, where set.
    std::optional<double> columnWidth(int column) const;
};

class XlsxReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads an Office Open XML workbook held in memory: the sheets in workbook order with their
// values, shared and inline strings, booleans, formulas, date formats and the cell styles.
// The shared strings, the styles and the workbook's relationships are optional parts.
// What a read holds stays within its limits, whatever the file's compression: each part
// is unpacked within `maxPartBytes` and all of them within `maxTotalBytes`; a sheet has at
// most `maxRows` rows; and the cells, rows, shared strings, column ranges and style
// records held, all parts together, number at most `maxEntries`. A workbook past a limit is
// refused whole with a message that names it.
class XlsxWorkbook
{
public:
    struct Limits
    {
        qint64 maxPartBytes = qint64(200) * 1024 * 1024;
        qint64 maxTotalBytes = qint64(256) * 1024 * 1024;
        int maxRows = 50'000;
        qint64 maxEntries = 1'500'000;
    };

    static QList<XlsxSheet> read(const QByteArray &bytes);
    static QList<XlsxSheet> read(const QByteArray &bytes, const Limits &limits);

    // Converts a serial day number of the 1900 (or 1904) date system to its moment; a
    // serial outside the years 1900 to 9999 gives an invalid moment.
    static QDateTime serialToDateTime(double serial, bool date1904);
    // Whether a serial day number names a day of the years 1900 to 9999.
    static bool isSerialInRange(double serial);
};
