#include "services/imports/xlsx_workbook.h"

#include "platform/system_library.h"
#include "platform/zip/memory_zip_stream.h"
#include "utils/json_numbers.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <unzip.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

const XlsxCell *XlsxRow::at(int column) const
{
    const auto it = std::lower_bound(columns.cbegin(), columns.cend(), column);
    if (it == columns.cend() || *it != column)
        return nullptr;
    return &cells.at(it - columns.cbegin());
}

const XlsxCell *XlsxSheet::cell(int row, int column) const
{
    if (row < 0 || row >= rows.size())
        return nullptr;
    return rows.at(row).at(column);
}

std::optional<double> XlsxSheet::columnWidth(int column) const
{
    for (auto it = columnRanges.crbegin(); it != columnRanges.crend(); ++it) {
        if (column >= it->first && column <= it->last)
            return it->width;
    }
    return std::nullopt;
}

namespace {

enum class XlsxDateKind { none, date, dateTime, time };

struct XlsxStyleSheet
{
    QHash<int, QString> formatCodes;
    QList<XlsxCellStyle> fonts;   // only the font fields are used
    QList<QString> fills;
    struct Xf
    {
        int numFmtId = 0;
        XlsxDateKind dateKind = XlsxDateKind::none; // of its number format, found once
        XlsxCellStyle style;
    };
    QList<Xf> cellXfs;
};

// What one read may still take: unpacked bytes over all parts, and entries (cells, rows,
// shared strings, column ranges, style records) over all parts.
class XlsxBudget
{
public:
    explicit XlsxBudget(const XlsxWorkbook::Limits &limits)
        : m_limits(limits)
        , m_bytesLeft(limits.maxTotalBytes)
        , m_entriesLeft(limits.maxEntries)
    {
    }

    const XlsxWorkbook::Limits &limits() const { return m_limits; }

    void takeBytes(qint64 count)
    {
        m_bytesLeft -= count;
        if (m_bytesLeft < 0)
            throw XlsxReadError(QStringLiteral("The workbook unpacks to more than %1 MiB and is not read.")
                                    .arg(m_limits.maxTotalBytes / (1024 * 1024))
                                    .toStdString());
    }

    void takeEntries(qint64 count)
    {
        m_entriesLeft -= count;
        if (m_entriesLeft < 0)
            throw tooManyEntries();
    }

    // Refuses, before any of them is read, a part that declares more entries than are left.
    void expectEntries(qint64 declared) const
    {
        if (declared > m_entriesLeft)
            throw tooManyEntries();
    }

private:
    XlsxReadError tooManyEntries() const
    {
        return XlsxReadError(QStringLiteral("The workbook holds more than %L1 cells and other entries; split the roster "
                                            "into smaller files.")
                                 .arg(m_limits.maxEntries)
                                 .toStdString());
    }

    XlsxWorkbook::Limits m_limits;
    qint64 m_bytesLeft;
    qint64 m_entriesLeft;
};

// minizip's reader, loaded the first time a workbook is read. Read on worker threads: the
// table is made once, under the static's own guard.
struct XlsxUnzipFunctions {
    KAVENDU_SYSTEM_FUNCTION(unzOpen2_64);
    KAVENDU_SYSTEM_FUNCTION(unzClose);
    KAVENDU_SYSTEM_FUNCTION(unzLocateFile);
    KAVENDU_SYSTEM_FUNCTION(unzGetCurrentFileInfo64);
    KAVENDU_SYSTEM_FUNCTION(unzOpenCurrentFile);
    KAVENDU_SYSTEM_FUNCTION(unzReadCurrentFile);
    KAVENDU_SYSTEM_FUNCTION(unzCloseCurrentFile);
};

const XlsxUnzipFunctions &xlsxUnzip()
{
    static const std::optional<XlsxUnzipFunctions> loaded = SystemLibrary::loadTable<XlsxUnzipFunctions>(
        SystemLibraryNames::minizip,
        [](SystemLibrary &library, XlsxUnzipFunctions &f) {
            KAVENDU_RESOLVE(library, f, unzOpen2_64);
            KAVENDU_RESOLVE(library, f, unzClose);
            KAVENDU_RESOLVE(library, f, unzLocateFile);
            KAVENDU_RESOLVE(library, f, unzGetCurrentFileInfo64);
            KAVENDU_RESOLVE(library, f, unzOpenCurrentFile);
            KAVENDU_RESOLVE(library, f, unzReadCurrentFile);
            KAVENDU_RESOLVE(library, f, unzCloseCurrentFile);
        },
        [](const QString &failure) { qWarning().noquote() << QStringLiteral("[XlsxWorkbook] Workbooks cannot be unpacked: ") + failure; });
    if (!loaded)
        throw XlsxReadError("Excel workbooks cannot be read on this computer: its zip library is missing.");
    return *loaded;
}

// The workbook's zip container, read in memory through minizip (the library the template
// writer links as well; a second copy of its symbols in the process would break one of them).
class XlsxPackage
{
public:
    XlsxPackage(const QByteArray &bytes, XlsxBudget &budget) : m_budget(budget)
    {
        m_stream.bytes = bytes;
        m_stream.readOnly = true;
        zlib_filefunc64_def functions = m_stream.functions();
        m_zip = m_unzip.unzOpen2_64("workbook", &functions);
        if (!m_zip)
            throw XlsxReadError("The file is not an Excel workbook (.xlsx): it could not be unpacked.");
    }
    ~XlsxPackage() { m_unzip.unzClose(m_zip); }
    XlsxPackage(const XlsxPackage &) = delete;
    XlsxPackage &operator=(const XlsxPackage &) = delete;

    // The unpacked part, or none when the package lacks it. A part past the limit is
    // refused before it is unpacked, and again while reading should its header lie.
    std::optional<QByteArray> part(const QString &name)
    {
        const QByteArray entry = name.toUtf8();
        if (m_unzip.unzLocateFile(m_zip, entry.constData(), 2) != UNZ_OK)
            return std::nullopt;
        const qint64 maxPartBytes = m_budget.limits().maxPartBytes;
        unz_file_info64 info{};
        if (m_unzip.unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
            && info.uncompressed_size > quint64(maxPartBytes))
            throw tooLarge(name);
        if (m_unzip.unzOpenCurrentFile(m_zip) != UNZ_OK)
            throw XlsxReadError(QStringLiteral("The workbook part %1 could not be unpacked.").arg(name).toStdString());
        QByteArray out;
        char chunk[64 * 1024];
        int got = 0;
        while ((got = m_unzip.unzReadCurrentFile(m_zip, chunk, sizeof chunk)) > 0) {
            if (out.size() + got > maxPartBytes) {
                m_unzip.unzCloseCurrentFile(m_zip);
                throw tooLarge(name);
            }
            m_budget.takeBytes(got);
            out.append(chunk, got);
        }
        const int closed = m_unzip.unzCloseCurrentFile(m_zip);
        if (got < 0 || closed == UNZ_CRCERROR)
            throw XlsxReadError(QStringLiteral("The workbook part %1 is damaged.").arg(name).toStdString());
        return out;
    }

    // The first `bytes` unpacked bytes of the part (fewer when it is shorter), or none when
    // the package lacks it: enough to read what a part declares of itself before the whole
    // of it is unpacked.
    std::optional<QByteArray> partStart(const QString &name, int bytes)
    {
        const QByteArray entry = name.toUtf8();
        if (m_unzip.unzLocateFile(m_zip, entry.constData(), 2) != UNZ_OK || m_unzip.unzOpenCurrentFile(m_zip) != UNZ_OK)
            return std::nullopt;
        QByteArray out(bytes, Qt::Uninitialized);
        int filled = 0;
        int got = 0;
        while (filled < bytes && (got = m_unzip.unzReadCurrentFile(m_zip, out.data() + filled, unsigned(bytes - filled))) > 0)
            filled += got;
        m_unzip.unzCloseCurrentFile(m_zip);
        out.truncate(filled);
        return out;
    }

private:
    XlsxReadError tooLarge(const QString &name) const
    {
        return XlsxReadError(QStringLiteral("The workbook part %1 is larger than %2 MiB unpacked and is not read.")
                                 .arg(name)
                                 .arg(m_budget.limits().maxPartBytes / (1024 * 1024))
                                 .toStdString());
    }

    const XlsxUnzipFunctions &m_unzip = xlsxUnzip();
    MemoryZipStream m_stream;
    unzFile m_zip = nullptr;
    XlsxBudget &m_budget;
};

void failOnXmlError(const QXmlStreamReader &xml, const QString &part)
{
    if (xml.hasError())
        throw XlsxReadError(QStringLiteral("The workbook part %1 is not valid XML: %2").arg(part, xml.errorString()).toStdString());
}

QString attr(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.attributes().value(name).toString();
}

// An index or count attribute: a whole number within int, else `fallback`.
int intAttr(const QXmlStreamReader &xml, QLatin1StringView name, int fallback = 0)
{
    bool ok = false;
    const int value = xml.attributes().value(name).toInt(&ok);
    return ok ? value : fallback;
}

// "FF1B4332" (ARGB) or "1B4332" as "#1B4332".
QString colorFromArgb(const QString &argb)
{
    if (argb.size() == 8)
        return QLatin1Char('#') + argb.mid(2).toUpper();
    if (argb.size() == 6)
        return QLatin1Char('#') + argb.toUpper();
    return {};
}

// The text of an <si> or <is> element: plain text or the runs of rich text, without the
// phonetic guides.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh")) {
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("t")) {
                text += xml.readElementText();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// The string table says how many strings it holds (uniqueCount; count is how often they are
// used, never fewer): a table declaring more than the read may still take is refused.
void expectDeclaredStrings(const QXmlStreamReader &sst, const XlsxBudget &budget)
{
    const QStringView unique = sst.attributes().value(QLatin1String("uniqueCount"));
    bool ok = false;
    const qint64 declared = (unique.isEmpty() ? sst.attributes().value(QLatin1String("count")) : unique).toLongLong(&ok);
    if (ok)
        budget.expectEntries(declared);
}

// Reads the start of the string table only, so that a table declaring too many strings is
// refused before the part is unpacked, let alone its strings held.
void expectDeclaredStrings(const QByteArray &partStart, const XlsxBudget &budget)
{
    QXmlStreamReader xml(partStart);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("sst"))
                expectDeclaredStrings(xml, budget);
            return;
        }
    }
}

QStringList readSharedStrings(const QByteArray &bytes, XlsxBudget &budget)
{
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("sst")) {
            expectDeclaredStrings(xml, budget);
        } else if (xml.name() == QLatin1String("si")) {
            budget.takeEntries(1);
            strings.append(readStringItem(xml));
        }
    }
    failOnXmlError(xml, QStringLiteral("sharedStrings.xml"));
    return strings;
}

XlsxDateKind dateKindOfFormat(int numFmtId, const QString &code);

XlsxStyleSheet readStyles(const QByteArray &bytes, XlsxBudget &budget)
{
    XlsxStyleSheet styles;
    QXmlStreamReader xml(bytes);
    QString section;
    XlsxCellStyle *font = nullptr;
    QString *fill = nullptr;
    XlsxStyleSheet::Xf *xf = nullptr;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("cellXfs"))
                section.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("numFmt")) {
            budget.takeEntries(1);
            styles.formatCodes.insert(intAttr(xml, QLatin1String("numFmtId")), attr(xml, QLatin1String("formatCode")));
        } else if (name == QLatin1String("fonts") || name == QLatin1String("fills") || name == QLatin1String("cellXfs")
                   || name == QLatin1String("cellStyleXfs") || name == QLatin1String("dxfs")) {
            section = name;
        } else if (section == QLatin1String("fonts")) {
            if (name == QLatin1String("font")) {
                budget.takeEntries(1);
                styles.fonts.append(XlsxCellStyle{});
                font = &styles.fonts.last();
            } else if (font && name == QLatin1String("b")) {
                font->bold = attr(xml, QLatin1String("val")) != QLatin1String("0");
            } else if (font && name == QLatin1String("i")) {
                font->italic = attr(xml, QLatin1String("val")) != QLatin1String("0");
            } else if (font && name == QLatin1String("sz")) {
                font->fontSize = attr(xml, QLatin1String("val")).toDouble();
            } else if (font && name == QLatin1String("color")) {
                font->fontColor = colorFromArgb(attr(xml, QLatin1String("rgb")));
            }
        } else if (section == QLatin1String("fills")) {
            if (name == QLatin1String("fill")) {
                budget.takeEntries(1);
                styles.fills.append(QString());
                fill = &styles.fills.last();
            } else if (fill && name == QLatin1String("fgColor")) {
                *fill = colorFromArgb(attr(xml, QLatin1String("rgb")));
            }
        } else if (section == QLatin1String("cellXfs")) {
            if (name == QLatin1String("xf")) {
                budget.takeEntries(1);
                styles.cellXfs.append(XlsxStyleSheet::Xf{});
                xf = &styles.cellXfs.last();
                xf->numFmtId = intAttr(xml, QLatin1String("numFmtId"));
                const int fontId = intAttr(xml, QLatin1String("fontId"));
                const int fillId = intAttr(xml, QLatin1String("fillId"));
                if (fontId >= 0 && fontId < styles.fonts.size())
                    xf->style = styles.fonts.at(fontId);
                if (fillId >= 0 && fillId < styles.fills.size())
                    xf->style.fillColor = styles.fills.at(fillId);
            } else if (xf && name == QLatin1String("alignment")) {
                xf->style.horizontal = attr(xml, QLatin1String("horizontal"));
                xf->style.vertical = attr(xml, QLatin1String("vertical"));
                xf->style.wrap = attr(xml, QLatin1String("wrapText")) == QLatin1String("1");
            }
        }
    }
    failOnXmlError(xml, QStringLiteral("styles.xml"));
    // Each format is read once here, not once per cell that uses it.
    for (XlsxStyleSheet::Xf &each : styles.cellXfs)
        each.dateKind = dateKindOfFormat(each.numFmtId, styles.formatCodes.value(each.numFmtId));
    return styles;
}

// Whether a number format shows a date, a time or both: quoted text, escapes and bracketed
// sections ([Red], [$-409]) are not format letters.
XlsxDateKind dateKindOfFormat(int numFmtId, const QString &code)
{
    if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58))
        return XlsxDateKind::date;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47))
        return XlsxDateKind::time;
    if (numFmtId == 22)
        return XlsxDateKind::dateTime;
    if (code.isEmpty())
        return XlsxDateKind::none;
    bool datePart = false;
    bool timePart = false;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++bracket;
        } else if (c == QLatin1Char(']')) {
            bracket = qMax(0, bracket - 1);
        } else if (c == QLatin1Char(';')) {
            break; // the first section decides
        } else if (bracket == 0) {
            const QChar lower = c.toLower();
            if (lower == QLatin1Char('y') || lower == QLatin1Char('d'))
                datePart = true;
            else if (lower == QLatin1Char('h') || lower == QLatin1Char('s'))
                timePart = true;
        }
    }
    if (datePart && timePart)
        return XlsxDateKind::dateTime;
    if (datePart)
        return XlsxDateKind::date;
    if (timePart)
        return XlsxDateKind::time;
    return XlsxDateKind::none;
}

// "B12" -> column 1; -1 when the reference has no letters.
int columnOfReference(const QString &ref)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = column * 26 + (u - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

constexpr int kXlsxMaxColumns = 16'384;
// Whole numbers up to here read as integers: every one of them is exact as a double.
constexpr qint64 kXlsxMaxExactWhole = 8'999'999'999'999'999;

XlsxCellValue numberValue(const QString &text, XlsxDateKind kind, bool date1904)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return {text};
    // A serial that names no day of the years 1900 to 9999 stays the number it is.
    if (kind != XlsxDateKind::none && XlsxWorkbook::isSerialInRange(number)) {
        switch (kind) {
        case XlsxDateKind::date:
            return {XlsxWorkbook::serialToDateTime(std::floor(number), date1904).date()};
        case XlsxDateKind::dateTime:
            return {XlsxWorkbook::serialToDateTime(number, date1904)};
        case XlsxDateKind::time:
            return {XlsxWorkbook::serialToDateTime(number - std::floor(number), date1904).time()};
        case XlsxDateKind::none:
            break;
        }
    }
    if (const std::optional<qint64> whole = JsonNumbers::toWhole(number, -kXlsxMaxExactWhole, kXlsxMaxExactWhole);
        whole && double(*whole) == number)
        return {*whole};
    return {number};
}

struct XlsxSheetContext
{
    const QStringList &sharedStrings;
    const XlsxStyleSheet &styles;
    bool date1904 = false;
    XlsxBudget &budget;
};

// A cell as the sheet places it.
struct XlsxPlacedCell
{
    int row = 0;
    int column = 0;
    XlsxCell cell;
};

// One <c> element of row `row`.
void readCell(QXmlStreamReader &xml, const XlsxSheetContext &context, int row, int &nextColumn,
              QList<XlsxPlacedCell> &placed)
{
    const QString type = attr(xml, QLatin1String("t"));
    int column = columnOfReference(attr(xml, QLatin1String("r")));
    if (column < 0)
        column = nextColumn;
    if (column >= kXlsxMaxColumns)
        throw XlsxReadError("The sheet has a cell beyond the last spreadsheet column.");
    nextColumn = column + 1;
    const int styleIndex = intAttr(xml, QLatin1String("s"), -1);
    const XlsxStyleSheet::Xf *xf = styleIndex >= 0 && styleIndex < context.styles.cellXfs.size()
                                       ? &context.styles.cellXfs.at(styleIndex)
                                       : nullptr;
    QString valueText;
    QString formula;
    bool hasValue = false;
    QString inlineText;
    bool hasInline = false;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("v")) {
            valueText = xml.readElementText();
            hasValue = true;
        } else if (name == QLatin1String("f")) {
            formula = xml.readElementText();
        } else if (name == QLatin1String("is")) {
            inlineText = readStringItem(xml);
            hasInline = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    context.budget.takeEntries(1);
    XlsxCell cell;
    if (xf)
        cell.style = xf->style;
    if (!formula.isEmpty()) {
        cell.value = {XlsxCellValue::Formula{formula}};
    } else if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = valueText.toInt(&ok);
        if (ok && index >= 0 && index < context.sharedStrings.size())
            cell.value = {context.sharedStrings.at(index)};
    } else if (type == QLatin1String("inlineStr")) {
        if (hasInline)
            cell.value = {inlineText};
    } else if (type == QLatin1String("b")) {
        if (hasValue)
            cell.value = {valueText.trimmed() == QLatin1String("1")};
    } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
        if (hasValue)
            cell.value = {valueText};
    } else if (hasValue) {
        cell.value = numberValue(valueText, xf ? xf->dateKind : XlsxDateKind::none, context.date1904);
    }
    placed.append({row, column, std::move(cell)});
}

// Lays the cells out in rows: in column order within a row, the later of two cells of one
// place winning, each row up to its last cell with a value (trailing empty cells carry
// style only) and the sheet up to its last row with one. Only the cells the sheet holds
// are kept, so a cell in column XFD costs what one in column A does.
void layRows(QList<XlsxPlacedCell> &placed, XlsxSheet &sheet, XlsxBudget &budget)
{
    std::stable_sort(placed.begin(), placed.end(), [](const XlsxPlacedCell &a, const XlsxPlacedCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (qsizetype start = 0; start < placed.size();) {
        const int row = placed.at(start).row;
        qsizetype end = start;
        while (end < placed.size() && placed.at(end).row == row)
            ++end;
        qsizetype last = end;
        while (last > start && placed.at(last - 1).cell.value.isEmpty())
            --last;
        if (last > start) {
            if (sheet.rows.size() <= row) {
                budget.takeEntries(row + 1 - sheet.rows.size());
                sheet.rows.resize(row + 1);
            }
            XlsxRow &laid = sheet.rows[row];
            for (qsizetype i = start; i < last; ++i) {
                if (i + 1 < last && placed.at(i + 1).column == placed.at(i).column)
                    continue;
                laid.columns.append(placed.at(i).column);
                laid.cells.append(std::move(placed[i].cell));
            }
            sheet.columnCount = qMax(sheet.columnCount, laid.width());
        }
        start = end;
    }
}

void readSheet(const QByteArray &bytes, const XlsxSheetContext &context, XlsxSheet &sheet)
{
    const int maxRows = context.budget.limits().maxRows;
    QXmlStreamReader xml(bytes);
    int nextRow = 0;
    QList<XlsxPlacedCell> placed;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("col")) {
            // A range is kept as a range: "1 to 16384" costs what "1 to 1" does.
            const int first = intAttr(xml, QLatin1String("min"));
            const int last = qMin(intAttr(xml, QLatin1String("max")), kXlsxMaxColumns);
            if (first >= 1 && first <= last) {
                context.budget.takeEntries(1);
                sheet.columnRanges.append({first - 1, last - 1, attr(xml, QLatin1String("width")).toDouble()});
            }
        } else if (name == QLatin1String("row")) {
            bool ok = false;
            int row = attr(xml, QLatin1String("r")).toInt(&ok) - 1;
            if (!ok || row < 0)
                row = nextRow;
            if (row >= maxRows + 64)
                throw XlsxReadError(QStringLiteral("The sheet has more than %L1 rows; split the roster into smaller files.")
                                        .arg(maxRows)
                                        .toStdString());
            nextRow = row + 1;
            const QString height = attr(xml, QLatin1String("ht"));
            if (!height.isEmpty()) {
                context.budget.takeEntries(1);
                sheet.rowHeights.insert(row, height.toDouble());
            }
            int nextColumn = 0;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("c"))
                    readCell(xml, context, row, nextColumn, placed);
                else
                    xml.skipCurrentElement();
            }
        }
    }
    failOnXmlError(xml, sheet.name);
    layRows(placed, sheet, context.budget);
}

// The part a relationship of the workbook names: a target relative to the workbook's
// folder "xl/" or, starting with "/", to the package root. ".." climbs one folder and
// "." stays; a target that climbs above the root names no part.
std::optional<QString> resolveTarget(const QString &target)
{
    if (target.trimmed().isEmpty())
        return std::nullopt;
    QStringList folders;
    QString path = target;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    else
        folders.append(QStringLiteral("xl"));
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (folders.isEmpty())
                return std::nullopt;
            folders.removeLast();
        } else {
            folders.append(segment);
        }
    }
    if (folders.isEmpty())
        return std::nullopt;
    return folders.join(QLatin1Char('/'));
}

} // namespace

bool XlsxWorkbook::isSerialInRange(double serial)
{
    // 0 is the 1900 system's "0 January 1900"; 2,958,465 is 31 December 9999.
    return std::isfinite(serial) && serial >= 0 && serial < 2'958'466;
}

QDateTime XlsxWorkbook::serialToDateTime(double serial, bool date1904)
{
    if (!isSerialInRange(serial))
        return {};
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = std::floor(serial);
    // The 1900 system counts a 29 February 1900 that never was: serials before it are one
    // day later than their count from 30 December.
    if (!date1904 && serial < 61 && serial >= 1)
        days += 1;
    const qint64 msOfDay = qRound64((serial - std::floor(serial)) * 86'400'000.0);
    QDateTime moment(base.addDays(qint64(days)), QTime(0, 0), Qt::UTC);
    return moment.addMSecs(msOfDay);
}

QList<XlsxSheet> XlsxWorkbook::read(const QByteArray &bytes)
{
    return read(bytes, Limits{});
}

QList<XlsxSheet> XlsxWorkbook::read(const QByteArray &bytes, const Limits &limits)
{
    XlsxBudget budget(limits);
    XlsxPackage package(bytes, budget);
    const std::optional<QByteArray> workbook = package.part(QStringLiteral("xl/workbook.xml"));
    if (!workbook || workbook->isEmpty())
        throw XlsxReadError("The file is not an Excel workbook (.xlsx): it has no workbook part.");

    // Relationships of the workbook: without them no sheet names its part.
    QHash<QString, QString> targets;
    if (const std::optional<QByteArray> rels = package.part(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        QXmlStreamReader xml(*rels);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                continue;
            if (attr(xml, QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            budget.takeEntries(1);
            if (const std::optional<QString> target = resolveTarget(attr(xml, QLatin1String("Target"))))
                targets.insert(attr(xml, QLatin1String("Id")), *target);
        }
        failOnXmlError(xml, QStringLiteral("workbook.xml.rels"));
    }

    struct SheetEntry
    {
        QString name;
        QString part;
    };
    QList<SheetEntry> entries;
    bool date1904 = false;
    {
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString value = attr(xml, QLatin1String("date1904"));
                date1904 = value == QLatin1String("1") || value == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QString relation;
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == QLatin1String("id"))
                        relation = a.value().toString();
                }
                budget.takeEntries(1);
                entries.append({attr(xml, QLatin1String("name")), targets.value(relation)});
            }
        }
        failOnXmlError(xml, QStringLiteral("workbook.xml"));
    }

    // Both parts are optional: a workbook of inline strings has no shared strings, and one
    // without styles shows every cell in the default style.
    QStringList sharedStrings;
    if (const std::optional<QByteArray> start = package.partStart(QStringLiteral("xl/sharedStrings.xml"), 64 * 1024))
        expectDeclaredStrings(*start, budget);
    if (const std::optional<QByteArray> part = package.part(QStringLiteral("xl/sharedStrings.xml")))
        sharedStrings = readSharedStrings(*part, budget);
    XlsxStyleSheet styles;
    if (const std::optional<QByteArray> part = package.part(QStringLiteral("xl/styles.xml")))
        styles = readStyles(*part, budget);
    const XlsxSheetContext context{sharedStrings, styles, date1904, budget};

    QList<XlsxSheet> sheets;
    for (const SheetEntry &entry : entries) {
        XlsxSheet sheet;
        sheet.name = entry.name;
        if (!entry.part.isEmpty()) {
            const std::optional<QByteArray> part = package.part(entry.part);
            if (!part)
                throw XlsxReadError(QStringLiteral("The workbook part %1 of the sheet \"%2\" is missing.")
                                        .arg(entry.part, entry.name)
                                        .toStdString());
            readSheet(*part, context, sheet);
        }
        sheets.append(std::move(sheet));
    }
    return sheets;
}
