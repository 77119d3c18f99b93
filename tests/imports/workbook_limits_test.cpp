// Workbooks written by hand, part by part, the way a hostile or a minimal writer makes
// them: optional parts left out, relationships that climb, ranges and rows that reach the
// last column, more entries than a roster can hold. Each read ends, stays within its
// limits and refuses clearly what is past them.
#include "platform/zip/memory_zip.h"
#include "services/imports/farmer_roster_template.h"
#include "services/imports/roster_format_error.h"
#include "services/imports/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using WorkbookParts = QList<std::pair<QString, QByteArray>>;

QByteArray zipOfParts(const WorkbookParts &parts)
{
    QList<MemoryZip::Entry> entries;
    for (const auto &[name, bytes] : parts)
        entries.append({name, bytes});
    const std::optional<QByteArray> zip = MemoryZip::pack(entries);
    EXPECT_TRUE(zip.has_value());
    return zip.value_or(QByteArray());
}

QByteArray workbookPart(int sheets = 1)
{
    QByteArray xml = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    for (int i = 1; i <= sheets; ++i)
        xml += "<sheet name=\"" + (i == 1 ? QByteArray("Roster") : "S" + QByteArray::number(i)) + "\" sheetId=\""
            + QByteArray::number(i) + "\" r:id=\"rId1\"/>";
    return xml + "</sheets></workbook>";
}

QByteArray relsPart(const QByteArray &target)
{
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
           "Target=\"" + target + "\"/></Relationships>";
}

QByteArray inlineCell(const QByteArray &ref, const QByteArray &text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A roster of inline strings: the key row, then one farmer per row.
QByteArray inlineRosterSheet(int farmers, const QByteArray &extraCells = {}, const QByteArray &cols = {})
{
    QByteArray xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + cols
        + "<sheetData><row r=\"1\">" + inlineCell("A1", "farmer_number") + inlineCell("B1", "full_name")
        + inlineCell("C1", "phone") + inlineCell("D1", "national_id") + "</row>";
    for (int i = 0; i < farmers; ++i) {
        const QByteArray r = QByteArray::number(i + 2);
        xml += "<row r=\"" + r + "\">" + inlineCell("A" + r, "F-" + QByteArray::number(i + 1))
            + inlineCell("B" + r, "Amina Wanjiru") + inlineCell("C" + r, "+254712345678") + inlineCell("D" + r, "123")
            + extraCells + "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

WorkbookParts inlineWorkbook(const QByteArray &sheet)
{
    return {{QStringLiteral("xl/workbook.xml"), workbookPart()},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), relsPart("worksheets/sheet1.xml")},
            {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
}

QString readError(const QByteArray &bytes, const XlsxWorkbook::Limits &limits = {})
{
    try {
        XlsxWorkbook::read(bytes, limits);
    } catch (const XlsxReadError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no error)");
}

} // namespace

// A writer that puts every text inline has no shared strings part, and one without styles
// no styles part; both are optional.
TEST(WorkbookParts, AWorkbookWithoutItsOptionalPartsIsRead)
{
    const QByteArray bytes = zipOfParts(inlineWorkbook(inlineRosterSheet(2)));
    const QList<FarmerImportService::RosterRow> rows = FarmerRosterTemplate::parseWorkbookBytes(bytes);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).value(QStringLiteral("coop_member_no")).toString(), QStringLiteral("F-2"));
    EXPECT_EQ(rows.at(1).value(QStringLiteral("row_number")).toLongLong(), 3);

    // Without relationships no sheet names its part: the sheet reads empty.
    WorkbookParts noRels = inlineWorkbook(inlineRosterSheet(1));
    noRels.removeAt(1);
    const QList<XlsxSheet> sheets = XlsxWorkbook::read(zipOfParts(noRels));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.first().rows.isEmpty());

    // A part that is there but broken is still refused, and a sheet whose part is missing.
    WorkbookParts brokenStrings = inlineWorkbook(inlineRosterSheet(1));
    brokenStrings.append({QStringLiteral("xl/sharedStrings.xml"), QByteArray("<sst><si><t>x</t>")});
    EXPECT_TRUE(readError(zipOfParts(brokenStrings)).contains(QLatin1String("sharedStrings.xml is not valid XML")));
    WorkbookParts missingSheet = inlineWorkbook(inlineRosterSheet(1));
    missingSheet.removeLast();
    EXPECT_EQ(readError(zipOfParts(missingSheet)),
              QStringLiteral("The workbook part xl/worksheets/sheet1.xml of the sheet \"Roster\" is missing."));
}

// "..//../x.xml" once looped for ever: a climb past the package root names no part.
TEST(WorkbookParts, RelationshipTargetsResolveOrNameNoPart)
{
    struct TargetCase
    {
        const char *target;
        bool reachesSheet;
    };
    const TargetCase cases[] = {{"worksheets/sheet1.xml", true},      {"./worksheets/./sheet1.xml", true},
                                {"/xl/worksheets/sheet1.xml", true},  {"../xl/worksheets//sheet1.xml", true},
                                {"worksheets/../worksheets/sheet1.xml", true},
                                {"..//../x.xml", false},              {"../../../../etc/passwd", false},
                                {"/../worksheets/sheet1.xml", false}, {"..", false}, {"", false}};
    for (const TargetCase &c : cases) {
        WorkbookParts parts = inlineWorkbook(inlineRosterSheet(1));
        parts[1].second = relsPart(c.target);
        const QList<XlsxSheet> sheets = XlsxWorkbook::read(zipOfParts(parts));
        ASSERT_EQ(sheets.size(), 1) << c.target;
        EXPECT_EQ(sheets.first().rows.size(), c.reachesSheet ? 2 : 0) << c.target;
    }
}

// Cells are held as the sheet holds them: a cell in column XFD costs what one in column A
// does, and a <col> range of every column costs one entry. Before, each such row was laid
// out to its last column (+512 MB from 1.9 KB) and each range expanded column by column.
TEST(WorkbookLimits, ReachingTheLastColumnCostsWhatTheContentHolds)
{
    QByteArray cols = "<cols>";
    for (int i = 0; i < 300; ++i)
        cols += "<col min=\"1\" max=\"16384\" width=\"" + QByteArray::number(10 + i % 7) + "\"/>";
    cols += "<col min=\"3\" max=\"3\" width=\"42\"/></cols>";
    const int farmers = 400;
    const QByteArray bytes = zipOfParts(inlineWorkbook(inlineRosterSheet(farmers, inlineCell("XFD9", "far"), cols)));

    XlsxWorkbook::Limits tight;
    // Five cells a farmer, the key row, a few hundred ranges: nowhere near 16,384 a row.
    tight.maxEntries = qint64(farmers) * 6 + 1000;
    const QList<XlsxSheet> sheets = XlsxWorkbook::read(bytes, tight);
    ASSERT_EQ(sheets.size(), 1);
    const XlsxSheet &sheet = sheets.first();
    EXPECT_EQ(sheet.columnCount, 16'384);
    ASSERT_EQ(sheet.rows.size(), farmers + 1);
    EXPECT_EQ(sheet.rows.at(5).cells.size(), 5);
    ASSERT_NE(sheet.cell(5, 16'383), nullptr);
    EXPECT_EQ(FarmerRosterTemplate::cellToString(&sheet.cell(5, 16'383)->value), QStringLiteral("far"));
    EXPECT_EQ(sheet.cell(5, 4), nullptr);
    EXPECT_EQ(sheet.columnWidth(2), 42);
    EXPECT_EQ(sheet.columnWidth(16'383), 10 + 299 % 7);
    EXPECT_EQ(FarmerRosterTemplate::rowAsStrings(sheet, 5).size(), 16'384);
    EXPECT_EQ(FarmerRosterTemplate::parseWorkbookBytes(bytes).size(), farmers);
}

// 4,194,304 empty shared strings (30 KiB zipped) once took +573 MB; the same sheet listed
// a thousand times was read a thousand times. Past the limits the read is refused whole.
TEST(WorkbookLimits, MoreEntriesThanTheLimitAreRefusedWithTheirReason)
{
    const QString tooMany = QStringLiteral("The workbook holds more than 1,500,000 cells and other entries; split the "
                                           "roster into smaller files.");
    WorkbookParts strings = inlineWorkbook(inlineRosterSheet(1));
    QByteArray sst = "<sst>";
    sst.reserve(8'100'000);
    for (int i = 0; i < 1'600'000; ++i)
        sst += "<si/>";
    strings.append({QStringLiteral("xl/sharedStrings.xml"), sst + "</sst>"});
    EXPECT_EQ(readError(zipOfParts(strings)), tooMany);

    // The limit covers all sheets together, here a small one for a sheet of about 10,000.
    WorkbookParts repeated = inlineWorkbook(inlineRosterSheet(2'000));
    repeated[0].second = workbookPart(1'000);
    XlsxWorkbook::Limits entriesLimit;
    entriesLimit.maxEntries = 25'000;
    EXPECT_EQ(readError(zipOfParts(repeated), entriesLimit),
              QStringLiteral("The workbook holds more than 25,000 cells and other entries; split the roster into smaller files."));

    XlsxWorkbook::Limits bytesLimit;
    bytesLimit.maxTotalBytes = 1024 * 1024;
    EXPECT_EQ(readError(zipOfParts(repeated), bytesLimit), QStringLiteral("The workbook unpacks to more than 1 MiB and is not read."));

    // Rows far down cost their places too: the row limit stands per sheet.
    const QByteArray far = "<worksheet><sheetData><row r=\"50065\">" + inlineCell("A50065", "x") + "</row></sheetData></worksheet>";
    EXPECT_EQ(readError(zipOfParts(inlineWorkbook(far))),
              QStringLiteral("The sheet has more than 50,000 rows; split the roster into smaller files."));
}

// The string table says how many strings it holds: a table declaring more than a roster can
// hold is refused by its count, before the table is unpacked or one string held (4,194,304
// declared empty strings took 16.6 s and +515 MB before the running count refused them). A
// count that lies low is still caught by the running count.
TEST(WorkbookLimits, AStringTableDeclaringTooManyStringsIsRefusedByItsCount)
{
    const QString tooMany = QStringLiteral("The workbook holds more than 1,500,000 cells and other entries; split the "
                                           "roster into smaller files.");
    struct CountCase
    {
        const char *name;
        QByteArray sstStart;
        int held;
        bool refused;
    };
    const CountCase cases[] = {
        {"uniqueCount past the limit, one string held", "<sst count=\"4194304\" uniqueCount=\"4194304\">", 1, true},
        {"count past the limit, no uniqueCount", "<sst count=\"1500001\">", 1, true},
        {"uniqueCount within the limit, count (uses) past it", "<sst count=\"9000000\" uniqueCount=\"3\">", 3, false},
        {"uniqueCount low, more held than the limit", "<sst uniqueCount=\"1\">", 1'500'001, true},
        {"a count that is no number", "<sst uniqueCount=\"many\">", 2, false},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookParts parts = inlineWorkbook(inlineRosterSheet(1));
        QByteArray sst = c.sstStart;
        sst.reserve(sst.size() + qsizetype(c.held) * 5 + 16);
        for (int i = 0; i < c.held; ++i)
            sst += "<si/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"), sst + "</sst>"});
        EXPECT_EQ(readError(zipOfParts(parts)), c.refused ? tooMany : QStringLiteral("(no error)"));
    }
}

// A date cell holding 1e300 was cast to a day count (undefined behaviour); a serial that
// names no day of the years 1900 to 9999 stays the number it is.
TEST(WorkbookLimits, DateSerialsOutsideTheCalendarStayNumbers)
{
    const QByteArray styles = "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    struct SerialCase
    {
        const char *text;
        bool isDate;
    };
    const SerialCase cases[] = {{"1e300", false}, {"-1e300", false}, {"9.3e18", false}, {"-1", false},
                                {"2958466", false}, {"45000", true},  {"2958465", true}, {"0.5", true}};
    QByteArray sheet = "<worksheet><sheetData>";
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QByteArray r = QByteArray::number(i + 1);
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"1\"><v>" + cases[i].text + "</v></c><c r=\"B" + r
            + "\"><v>" + cases[i].text + "</v></c></row>";
    }
    sheet += "<row r=\"20\"><c r=\"A20\" s=\"1\"><v>nan</v></c><c r=\"B20\"><v>inf</v></c></row></sheetData></worksheet>";
    WorkbookParts parts = inlineWorkbook(sheet);
    parts.append({QStringLiteral("xl/styles.xml"), styles});
    const QList<XlsxSheet> sheets = XlsxWorkbook::read(zipOfParts(parts));
    ASSERT_EQ(sheets.size(), 1);
    const XlsxSheet &read = sheets.first();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const XlsxCellValue::Value &dated = read.cell(i, 0)->value.value;
        EXPECT_EQ(std::holds_alternative<QDate>(dated), cases[i].isDate) << cases[i].text;
        if (!cases[i].isDate) {
            const double expected = QByteArray(cases[i].text).toDouble();
            if (std::holds_alternative<double>(dated))
                EXPECT_EQ(std::get<double>(dated), expected) << cases[i].text;
            else
                EXPECT_EQ(double(std::get<qint64>(dated)), expected) << cases[i].text;
        }
        // Without a date format a whole number within ±9e15 reads as an integer.
        const XlsxCellValue::Value &plain = read.cell(i, 1)->value.value;
        const double number = QByteArray(cases[i].text).toDouble();
        EXPECT_EQ(std::holds_alternative<qint64>(plain), number == std::floor(number) && std::fabs(number) < 9e15)
            << cases[i].text;
    }
    EXPECT_EQ(std::get<QString>(read.cell(19, 0)->value.value), QStringLiteral("nan"));
    EXPECT_EQ(std::get<QString>(read.cell(19, 1)->value.value), QStringLiteral("inf"));
    EXPECT_FALSE(XlsxWorkbook::serialToDateTime(1e300, false).isValid());
    EXPECT_EQ(XlsxWorkbook::serialToDateTime(45000, false).date(), QDate(2023, 3, 15));
}
