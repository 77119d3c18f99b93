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

struct XlsxSheet
{
    QString name;
    // Rows by 0-based index; each row's cells by 0-based column. Gaps are empty cells.
    QList<QList<XlsxCell>> rows;
    QHash<int, double> rowHeights;   // 0-based row -> points, where set
    QHash<int, double> columnWidths; // 0-based column -> stored width, where set
    int columnCount = 0;

    const XlsxCell *cell(int row, int column) const;
};

class XlsxReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads an Office Open XML workbook held in memory: the sheets in workbook order with their
// values, shared and inline strings, booleans, formulas, date formats and the cell styles.
// Sheets are unpacked within `maxSheetBytes` and `maxRows`; a larger sheet is refused whole.
class XlsxWorkbook
{
public:
    struct Limits
    {
        qint64 maxSheetBytes = qint64(200) * 1024 * 1024;
        int maxRows = 50'000;
    };

    static QList<XlsxSheet> read(const QByteArray &bytes);
    static QList<XlsxSheet> read(const QByteArray &bytes, const Limits &limits);

    // Converts a serial day number of the 1900 (or 1904) date system to its moment.
    static QDateTime serialToDateTime(double serial, bool date1904);
};
