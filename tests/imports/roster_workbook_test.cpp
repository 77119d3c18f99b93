/*
 * Exercises the farmer roster workbook in both directions. The blank template is built in memory
 * and read back cell by cell, and rosters written through the fixture are parsed into rows keyed
 * by column. Each parse test goes from keys and values to bytes, then to parseWorkbookBytes, and
 * checks the resulting rows or the text of the RosterFormatError. The fixture puts the key row on
 * the third sheet row unless told otherwise, so the first farmer is row 4, and the expected row
 * numbers all count from there.
 */
#include "roster_workbook_fixture.h"

#include "services/imports/farmer_import_service.h"
#include "services/imports/farmer_roster_template.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using RosterWorkbookFixture::kRosterKeys;

// Turns a refusal into text that can be compared. Only RosterFormatError is caught, so any other
// exception escapes and fails the calling test. A parse that succeeds gives "(no error)", which
// shows up plainly in a failed comparison.
QString workbookErrorOf(const QByteArray &bytes)
{
    try {
        FarmerRosterTemplate::parseWorkbookBytes(bytes);
    } catch (const RosterFormatError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// A cell the sheet does not hold is passed on as a null value, so the loops below can compare a
// whole column without checking each cell first.
QString cellText(const XlsxSheet &sheet, int row, int column)
{
    const XlsxCell *cell = sheet.cell(row, column);
    return FarmerRosterTemplate::cellToString(cell ? &cell->value : nullptr);
}

// Returns a reference to the cell's own style, so the sheet must outlive it. There is no style to
// refer to when the cell is absent, hence the throw, which fails the test instead of dereferencing
// null.
const XlsxCellStyle &cellStyle(const XlsxSheet &sheet, int row, int column)
{
    const XlsxCell *cell = sheet.cell(row, column);
    if (!cell)
        throw std::runtime_error("no such cell");
    return cell->style;
}

// The values follow the order of kRosterKeys: number, name, phone, national id. An invalid
// QVariant for the phone stands for a cell left empty.
QVariantList farmerRow(const QVariant &number, const QVariant &phone, const QVariant &nationalId = QStringLiteral("123"))
{
    return {number, QStringLiteral("Amina Wanjiru"), phone, nationalId};
}

} // namespace

TEST(RosterTemplate, WritesThreeSheetsWithTheirTextsAndStyles)
{
    // Everything below is checked on the bytes as read back, so a text or style that is set but
    // not written to the workbook fails here.
    const QList<XlsxSheet> sheets = XlsxWorkbook::read(FarmerRosterTemplate::buildTemplateBytes());
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].name, "Read me");
    EXPECT_EQ(sheets[1].name, "Field guide");
    EXPECT_EQ(sheets[2].name, "Roster");

    const XlsxSheet &readMe = sheets[0];
    const QStringList lines = FarmerRosterTemplate::readMeLines();
    ASSERT_EQ(lines.size(), 18);
    for (int row = 0; row < 18; ++row)
        EXPECT_EQ(cellText(readMe, row, 0), lines.at(row)) << row;
    // The loop above compares the sheet with the same list it is built from, so this literal pins
    // the wording. Its "row 4" must agree with the layout: bands, labels and keys take rows 1 to
    // 3.
    EXPECT_EQ(lines.at(10), "  1. Fill the \"Roster\" sheet starting at row 4 (delete the grey example row when done).");
    // Rounding down ignores a fraction in the stored width, so 92.7 counts as 92. A width that is
    // absent becomes 0 and fails.
    EXPECT_EQ(std::floor(readMe.columnWidth(0).value_or(0)), 92);

    const XlsxSheet &guide = sheets[1];
    // One heading row and one row for each of the 25 roster columns.
    EXPECT_EQ(guide.rows.size(), 26);
    const XlsxCellStyle &heading = cellStyle(guide, 0, 0);
    EXPECT_TRUE(heading.bold);
    EXPECT_EQ(heading.fontColor, "#FFFFFF");
    EXPECT_EQ(heading.fillColor, "#1B4332");
    EXPECT_EQ(heading.horizontal, "center");
    EXPECT_EQ(heading.vertical, "center");
    EXPECT_TRUE(heading.wrap);
    int required = 0;
    // Row 0 is the heading, so counting starts at 1. Each comparison adds 1 or 0, which makes the
    // sum the number of columns marked "Yes".
    for (int row = 1; row <= 25; ++row)
        required += cellText(guide, row, 3) == QLatin1String("Yes");
    EXPECT_EQ(required, 13);
    EXPECT_EQ(cellText(guide, 1, 2), "Full name");
    EXPECT_EQ(guide.cell(13, 4), nullptr) << "plot_external_code has no format text";
    const double guideWidths[] = {14, 22, 28, 10, 48};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(std::floor(guide.columnWidth(c).value_or(0)), guideWidths[c]) << c;

    const XlsxSheet &roster = sheets[2];
    EXPECT_EQ(roster.columnCount, 25);
    struct BandCase
    {
        int column;
        const char *band;
        const char *fill;
    };
    // The column is the zero-based cell where the band's text stands, so a roster column added or
    // removed shifts the entries after it.
    const BandCase bands[] = {{0, "0 Personal", "#DBEAFE"}, {5, "Reception", "#E2E8F0"}, {7, "1 Farm", "#DCFCE7"},
                              {12, "3 Plot", "#FEF3C7"},   {19, "4 EUDR", "#EDE9FE"},   {24, "Import", "#E2E8F0"}};
    for (const BandCase &b : bands) {
        EXPECT_EQ(cellText(roster, 0, b.column), b.band);
        EXPECT_EQ(cellStyle(roster, 0, b.column).fillColor, b.fill) << b.band;
        EXPECT_TRUE(cellStyle(roster, 0, b.column).bold);
    }
    EXPECT_EQ(cellText(roster, 1, 5), "Mobile phone (+E.164) *");
    EXPECT_EQ(cellStyle(roster, 1, 5).fillColor, "#1B4332");
    // Zero-based row 2 holds the keys the parser looks for; row 3 below it is the example.
    const XlsxCellStyle &keyStyle = cellStyle(roster, 2, 0);
    EXPECT_TRUE(keyStyle.italic);
    EXPECT_EQ(keyStyle.fontSize, 9);
    EXPECT_EQ(keyStyle.fontColor, "#475569");
    EXPECT_EQ(keyStyle.fillColor, "#F1F5F9");
    EXPECT_EQ(cellStyle(roster, 3, 0).fontColor, "#92400E");
    EXPECT_EQ(cellStyle(roster, 3, 0).fillColor, "#FFFBEB");
    EXPECT_EQ(cellText(roster, 3, 24), "EXAMPLE-DELETE-ROW");
    EXPECT_EQ(roster.rowHeights.value(0), 18);
    EXPECT_EQ(roster.rowHeights.value(1), 22);
    EXPECT_EQ(roster.rowHeights.value(2), 16);
    for (int c = 0; c < 25; ++c)
        EXPECT_EQ(std::floor(roster.columnWidth(c).value_or(0)), 16) << c;

    EXPECT_EQ(FarmerRosterTemplate::findKeyHeaderRow(roster), 2);
    // The template parses without a format problem, yet its one filled row is the example, which
    // is skipped. An untouched template therefore reports that it has no data instead of importing
    // a made-up farmer.
    EXPECT_EQ(workbookErrorOf(FarmerRosterTemplate::buildTemplateBytes()), "No data rows found in workbook");
}

TEST(RosterWorkbook, ReadsEveryCellKindAsItsText)
{
    // Six columns follow the four of kRosterKeys, one for each kind of cell, so the values in the
    // row below must stay in this order.
    const QStringList keys = kRosterKeys + QStringList{"dob", "registered", "is_deforestation_free", "area_ha", "plot_count", "notes"};
    const QByteArray bytes = RosterWorkbookFixture::roster(
        keys, {{QStringLiteral("F-1"), QStringLiteral("A"), 712345678.0, 34567890.0, QDate(1985, 3, 15),
                QDateTime(QDate(1985, 3, 15), QTime(0, 0)), true, 1.25, QStringLiteral("=1+1"), QStringLiteral("Notes here")}});
    const auto rows = FarmerRosterTemplate::parseWorkbookBytes(bytes);
    ASSERT_EQ(rows.size(), 1);
    const auto &row = rows.first();
    EXPECT_EQ(row.value("row_number").toLongLong(), 4);
    // The sheet holds the bare number 712345678; the parser adds the plus sign and the prefix 254.
    EXPECT_EQ(row.value("phone").toString(), "+254712345678");
    EXPECT_EQ(row.value("national_id").toString(), "34567890") << "a whole number is not sent with a fraction";
    // A plain date has no leading zero in its month, while the date with a time on the next line
    // gets the full ISO form with milliseconds and Z.
    EXPECT_EQ(row.value("dob").toString(), "1985-3-15");
    EXPECT_EQ(row.value("registered").toString(), "1985-03-15T00:00:00.000Z");
    EXPECT_EQ(row.value("is_deforestation_free").toString(), "Y");
    EXPECT_EQ(row.value("area_ha").toString(), "1.25");
    // A formula gives its own text without the equals sign, not its result 2.
    EXPECT_EQ(row.value("plot_count").toString(), "1+1");
    EXPECT_EQ(row.value("notes").toString(), "Notes here");
}

TEST(RosterWorkbook, FormatsNumbersByKind)
{
    struct Case
    {
        XlsxCellValue::Value value;
        const char *text;
    };
    // Integers print as they are, but whole doubles come out in two forms: 712345678.0 keeps its
    // ".0", while 254712345678.0 and -2.5e9 lose it and show no exponent.
    const Case cases[] = {
        {qint64(34567890), "34567890"}, {34567890.5, "34567890.5"},     {712345678.0, "712345678.0"},
        {254712345678.0, "254712345678"}, {-2.5e9, "-2500000000"},       {1.25, "1.25"},
        {0.1, "0.1"},                   {qint64(-7), "-7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FarmerRosterTemplate::formatSpreadsheetNumeric(c.value), c.text) << c.text;
}

TEST(RosterWorkbook, SkipsExampleAndBlankRowsAndDropsIncompleteOnes)
{
    const QStringList keys = kRosterKeys + QStringList{"external_row_id"};
    // The rows land on sheet rows 4 to 10. Rows 4 and 5 go by their example id, in either case of
    // letters; row 6 repeats the example farmer and goes although its id is "KEEP-1". Row 8 is
    // blank and row 9 has no phone, which leaves rows 7 and 10.
    const QByteArray bytes = RosterWorkbookFixture::roster(
        keys, {
                  {QStringLiteral("FARM-9876"), QStringLiteral("Tandu Miroba"), QStringLiteral("+254712345678"),
                   QStringLiteral("34567890"), QStringLiteral("EXAMPLE-DELETE-ROW")},
                  {QStringLiteral("X"), QStringLiteral("B"), QStringLiteral("+254712345678"), QStringLiteral("1"),
                   QStringLiteral("example-2")},
                  {QStringLiteral("FARM-9876"), QStringLiteral("Tandu Miroba"), QStringLiteral("+254712345678"),
                   QStringLiteral("1"), QStringLiteral("KEEP-1")},
                  {QStringLiteral("F-1"), QStringLiteral("Amina"), QStringLiteral("+254 712 345 678"), QStringLiteral("9")},
                  {},
                  {QStringLiteral("F-2"), QStringLiteral("No phone"), QVariant(), QStringLiteral("8")},
                  {QStringLiteral("F-3"), QStringLiteral("Baraka"), QStringLiteral("+256772123456"), QStringLiteral("7")},
              });
    const auto rows = FarmerRosterTemplate::parseWorkbookBytes(bytes);
    ASSERT_EQ(rows.size(), 2);
    // The number is that of the sheet row, not the position among the rows kept, so a user can
    // find the farmer in the file.
    EXPECT_EQ(rows[0].value("row_number").toLongLong(), 7);
    EXPECT_EQ(rows[0].value("phone").toString(), "+254712345678");
    EXPECT_EQ(rows[1].value("row_number").toLongLong(), 10);
    EXPECT_EQ(rows[1].value("coop_member_no").toString(), "F-3");

    // Dropping an incomplete row raises no error of its own, so a roster with nothing else ends in
    // the same message as an empty one.
    const QByteArray onlyIncomplete = RosterWorkbookFixture::roster(kRosterKeys, {farmerRow("F-1", QVariant())});
    EXPECT_EQ(workbookErrorOf(onlyIncomplete), "No data rows found in workbook");
}

TEST(RosterWorkbook, FindsTheKeyRowAndTheRosterSheet)
{
    const QString keyRowMessage =
        QStringLiteral("Could not find column key row (expected row with farmer_number, full_name, phone, national_id).");
    const QVariantList farmer = farmerRow(QStringLiteral("F-1"), QStringLiteral("+254712345678"));
    // The third argument places the key row. With 19 it is still found and with 20 it no longer
    // is, which fixes where the search ends.
    EXPECT_EQ(FarmerRosterTemplate::parseWorkbookBytes(RosterWorkbookFixture::roster(kRosterKeys, {farmer}, 19)).size(), 1);
    EXPECT_EQ(workbookErrorOf(RosterWorkbookFixture::roster(kRosterKeys, {farmer}, 20)), keyRowMessage);

    // The older key coop_member_no is accepted in place of farmer_number, and the parsed row uses
    // coop_member_no whichever of the two the sheet has.
    const QStringList legacy = {"coop_member_no", "full_name", "phone", "national_id"};
    const auto legacyRows = FarmerRosterTemplate::parseWorkbookBytes(RosterWorkbookFixture::roster(legacy, {farmer}));
    EXPECT_EQ(legacyRows.first().value("coop_member_no").toString(), "F-1");

    // Without a "Roster" sheet the first sheet is read.
    EXPECT_EQ(FarmerRosterTemplate::parseWorkbookBytes(
                  RosterWorkbookFixture::roster(kRosterKeys, {farmer}, 2, QStringLiteral("Farmers")))
                  .size(),
              1);
    // Neither sheet is called "Roster", so the first is read; it holds only "hello", and the
    // complaint is about the key row.
    const QByteArray readMeFirst = RosterWorkbookFixture::build(
        {{QStringLiteral("Read me"), [](lxw_workbook *, lxw_worksheet *s) { worksheet_write_string(s, 0, 0, "hello", nullptr); }},
         {QStringLiteral("Farmers"), [](lxw_workbook *, lxw_worksheet *) {}}});
    EXPECT_EQ(workbookErrorOf(readMeFirst), keyRowMessage);

    // The keys are found but nothing follows them, so the message differs from the one for a
    // missing key row.
    EXPECT_EQ(workbookErrorOf(RosterWorkbookFixture::roster({"farmer_number", "full_name", "phone", "national_id"}, {}, 2)),
              "No data rows found in workbook");
}

TEST(RosterWorkbook, NamesTheRowOfAPhoneThatCannotBeRepairedAndMasksItInTheLog)
{
    // Must exist before the parse, since the checks at the end look at what the parse logs.
    LogCapture log;
    QList<QVariantList> rows;
    // Three good rows with twelve-digit phones such as +254712345600 fill sheet rows 4 to 6, which
    // puts the bad one on row 7.
    for (int i = 0; i < 3; ++i)
        rows.append(farmerRow(QStringLiteral("F-%1").arg(i), QStringLiteral("+2547123456%1").arg(i, 2, 10, QLatin1Char('0'))));
    rows.append(farmerRow(QStringLiteral("F-9"), QStringLiteral("+98765")));
    const QString message = workbookErrorOf(RosterWorkbookFixture::roster(kRosterKeys, rows));
    // The user sees the value as it stands in the sheet, five digits where at least ten are
    // needed. The log checks below require that the same value and the farmers' names stay out of
    // the diagnostics.
    EXPECT_EQ(message, "phone must have 10–15 digits after the + sign (row 7, value read from sheet: \"+98765\")");
    EXPECT_TRUE(log.text().contains("parseWorkbook row FAILED")) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("Amina")) << "no farmer's name in the diagnostics";
    EXPECT_FALSE(log.text().contains("+98765"));
}

TEST(RosterWorkbook, RefusesWhatIsNotAWorkbookOrTooLargeToUnpack)
{
    EXPECT_TRUE(workbookErrorOf("not a zip at all").contains("not an Excel workbook"));
    const QByteArray bytes = RosterWorkbookFixture::roster(kRosterKeys, {farmerRow("F-1", "+254712345678")});
    XlsxWorkbook::Limits tight;
    // Far less than the roster's parts need once unpacked, so an ordinary workbook runs into the
    // limit.
    tight.maxPartBytes = 200;
    EXPECT_THROW(XlsxWorkbook::read(bytes, tight), XlsxReadError);
}
