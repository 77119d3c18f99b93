/*
 * Follows a farmer roster from the uploaded bytes to the single field: the file name picks the
 * reader, lines are split outside quotes, header names are unified and phone numbers brought to
 * one form. Refusals arrive as RosterFormatError, and the tests compare its message, since that
 * text tells the user what to correct. The last tests pin the row and size limits and the hash by
 * which an upload is identified by its content.
 */
#include "services/imports/farmer_import_service.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace {

// Turns a refusal into its message and a quiet success into a marker text, so a call that should
// have failed shows up as a mismatch. Other exception types pass through and fail the test.
QString rosterErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const RosterFormatError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// Has no line end; each use puts one before every row it adds.
const QString kCsvHeader = QStringLiteral("farmer_number,full_name,phone,national_id");

} // namespace

TEST(RosterCsv, ReadsRowsWithTheirLineNumbersAndRenamedColumns)
{
    // The byte order mark is a literal of its own because a hex escape takes in all hex digits
    // that follow, and the F of the first column name is one.
    const QString text = QStringLiteral("\xFEFF" "Farmer_Number , FULL_NAME,phone,national_id,aggregator_name,Notes\r\n"
                                        "F-1,Amina Wanjiru,+254 712 345-678,111,Hill Coop,first\r\n"
                                        "\r\n"
                                        "F-2,\"Otieno, Jr\",+256772123456,222,,\"says \"\"hi\"\"\"\r\n");
    const auto rows = FarmerImportService::parseCsv(text);
    ASSERT_EQ(rows.size(), 2);
    // Counts lines after the header, from 1, with blank lines included: the rows here get 1 and 3.
    EXPECT_EQ(rows[0].value("row_number").toLongLong(), 1);
    EXPECT_EQ(rows[0].value("coop_member_no").toString(), "F-1");
    EXPECT_FALSE(rows[0].contains("farmer_number"));
    EXPECT_EQ(rows[0].value("coop_name").toString(), "Hill Coop");
    EXPECT_FALSE(rows[0].contains("aggregator_name"));
    EXPECT_EQ(rows[0].value("phone").toString(), "+254712345678");
    EXPECT_EQ(rows[0].value("notes").toString(), "first");
    // The blank line still counts: the next farmer keeps its line index.
    EXPECT_EQ(rows[1].value("row_number").toLongLong(), 3);
    EXPECT_EQ(rows[1].value("full_name").toString(), "Otieno, Jr");
    EXPECT_EQ(rows[1].value("notes").toString(), "says \"hi\"");
    // The field is empty in this row, and an empty field leaves no key at all, so readers must
    // test with contains() or accept an invalid value.
    EXPECT_FALSE(rows[1].contains("coop_name"));
}

TEST(RosterCsv, HeaderAndContentFailures)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    // The phone rules apply in order: 0712345678 already fails for want of the plus, while +25471
    // passes that and fails with its five digits.
    const Case cases[] = {
        {"", "CSV file is empty"},
        {"  \n\t\r\n", "CSV file is empty"},
        {"farmer_number,full_name,phone,national_id\n", "No data rows found in CSV"},
        {"farmer_number,full_name,phone\nF,A,+254712345678", "Missing required column: national_id"},
        {"farmer_number,national_id\nF,1", "Missing required column: full_name"},
        {"full_name,phone,national_id\nA,+254712345678,1",
         "Missing required column: farmer_number (legacy coop_member_no also accepted)"},
        {"farmer_number,full_name,phone,national_id\nF,A,0712345678,1",
         "phone must be international E.164 format starting with + (e.g. +254712345678, +256772123456)"},
        {"farmer_number,full_name,phone,national_id\nF,A,+25471,1", "phone must have 10–15 digits after the + sign"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rosterErrorOf([&] { FarmerImportService::parseCsv(QString::fromUtf8(c.text)); }), QString::fromUtf8(c.message))
            << c.text;
}

TEST(RosterCsv, LegacyMemberColumnAndRowsThatAreOnlyCommas)
{
    const auto rows = FarmerImportService::parseCsv(
        QStringLiteral("coop_member_no,farmer_number,full_name,phone,national_id\nM-1,F-1,A,+254712345678,1\n,,,,"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("coop_member_no").toString(), "M-1");
    // With both columns present the legacy one supplies the number, M-1, and farmer_number is
    // dropped, not kept beside it.
    EXPECT_FALSE(rows[0].contains("farmer_number"));
    // A row of commas is not a blank line: it is returned with its number alone, and its empty
    // phone raises no error.
    EXPECT_EQ(rows[1].keys(), QStringList{"row_number"});
}

TEST(RosterCsv, SplitsLinesAtCommasOutsideQuotes)
{
    struct Case
    {
        QString line;
        QStringList fields;
    };
    // A quote switches quoting on or off anywhere in a field, so a"b,c"d is the one field ab,cd,
    // and a quote left open runs to the end of the line. Spaces are kept here; the header names
    // are trimmed after the split.
    const Case cases[] = {
        {QStringLiteral("a,b,c"), {"a", "b", "c"}},
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral("\"a,b\",c"), {"a,b", "c"}},
        {QStringLiteral("a\"b,c\"d"), {"ab,cd"}},
        {QStringLiteral("\"x\"\"y\""), {"x\"y"}},
        {QStringLiteral("\"open,to end"), {"open,to end"}},
        {QStringLiteral(" a , b "), {" a ", " b "}},
        {QStringLiteral(",,"), {"", "", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FarmerImportService::splitCsvLine(c.line), c.fields) << c.line.toStdString();
}

TEST(RosterPhones, StrictLenientAndSpreadsheetRules)
{
    struct Case
    {
        QString input;
        QString strict;      // "!" when refused
        QString lenient;
        QString spreadsheet; // "!" when refused
    };
    // Strict demands the plus, lenient never refuses, and the spreadsheet rule mends what it can
    // before checking the length. For 712345678.0 lenient drops only the dot and keeps the zero as
    // a digit, giving +2547123456780, whereas the spreadsheet rule first removes the .0 a numeric
    // cell leaves behind. In 1.50 the tail is not all zeros, so it stays.
    const Case cases[] = {
        {"+254 (712) 345-678", "+254712345678", "+254712345678", "+254712345678"},
        {"+25471", "!", "+25471", "!"},
        {"0712345678", "!", "+254712345678", "+254712345678"},
        {"712345678.0", "!", "+2547123456780", "+254712345678"},
        {"254712345678", "!", "+254712345678", "+254712345678"},
        {"00256772123456", "!", "+256772123456", "+256772123456"},
        {"00", "!", "+2540", "!"},
        {"", "!", "", "!"},
        {"+", "!", "", "!"},
        {"no digits", "!", "", "!"},
        {"1.50", "!", "+254150", "!"},
    };
    for (const Case &c : cases) {
        const std::string label = c.input.toStdString();
        QString strict;
        try {
            strict = FarmerImportService::normalizeRosterImportPhone(c.input);
        } catch (const RosterFormatError &) {
            strict = QStringLiteral("!");
        }
        EXPECT_EQ(strict, c.strict) << label;
        EXPECT_EQ(FarmerImportService::normalizePhone(c.input), c.lenient) << label;
        QString sheet;
        try {
            sheet = FarmerImportService::normalizeRosterImportPhoneFromSpreadsheet(c.input, 7);
        } catch (const RosterFormatError &error) {
            sheet = QStringLiteral("!");
            // The message quotes the value after trimming and removal of such a tail, not the raw
            // cell.
            EXPECT_TRUE(error.message().endsWith(QStringLiteral(" (row 7, value read from sheet: \"%1\")").arg(c.input.trimmed().remove(QRegularExpression("\\.0+$")))))
                << error.message().toStdString();
        }
        EXPECT_EQ(sheet, c.spreadsheet) << label;
    }
}

TEST(RosterUpload, ChoosesTheReaderByNameAndRefusesWhatIsNotARoster)
{
    const QByteArray csv = (kCsvHeader + QStringLiteral("\nF,A,+254712345678,1")).toUtf8();
    EXPECT_EQ(FarmerImportService::parseUpload(csv, QStringLiteral("roster.csv")).size(), 1);
    EXPECT_EQ(FarmerImportService::parseUpload(csv, QStringLiteral("roster")).size(), 1);
    // A CSV named as a workbook goes to the workbook reader, which cannot unpack it.
    EXPECT_NE(rosterErrorOf([&] { FarmerImportService::parseUpload(csv, QStringLiteral("roster.XLSX")); }),
              QStringLiteral("(no error)"));
    // 0xE9 opens a three-byte sequence in UTF-8, but a comma follows it, so the bytes cannot be
    // decoded.
    const QByteArray latin1 = QByteArray("farmer_number,full_name,phone,national_id\nF,Jos\xE9,+254712345678,1");
    EXPECT_TRUE(rosterErrorOf([&] { FarmerImportService::parseUpload(latin1, QStringLiteral("roster.csv")); })
                    .contains(QStringLiteral("UTF-8")));
    // The content has no valid header either, so this message shows that the size is checked
    // first.
    const QByteArray huge(FarmerImportService::kMaxFileBytes + 1, 'a');
    EXPECT_TRUE(rosterErrorOf([&] { FarmerImportService::parseUpload(huge, QStringLiteral("roster.csv")); })
                    .contains(QStringLiteral("25 MiB")));
}

TEST(RosterUpload, RefusesMoreRowsThanALimitBeforeNormalisingAny)
{
    QString text = kCsvHeader;
    text.reserve(text.size() + (FarmerImportService::kMaxRows + 1) * 24);
    // The loop includes kMaxRows and so writes one row too many. Each row is valid by itself,
    // which leaves the count as the only reason to refuse.
    for (int i = 0; i <= FarmerImportService::kMaxRows; ++i)
        text += QStringLiteral("\nF%1,A,+254712345678,1").arg(i);
    EXPECT_TRUE(rosterErrorOf([&] { FarmerImportService::parseCsv(text); }).contains(QStringLiteral("50,000")));
}

TEST(RosterUpload, HashesTheFileBytes)
{
    EXPECT_EQ(FarmerImportService::fileSha256Bytes("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(FarmerImportService::fileSha256(QStringLiteral("abc")), FarmerImportService::fileSha256Bytes("abc"));
    EXPECT_EQ(FarmerImportService::fileSha256Bytes({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // A workbook is hashed by its bytes, any other upload by the text of its bytes taken one
    // character each: the same for ASCII, another hash once a byte is 128 or more.
    const QByteArray ascii("F-1,Otieno");
    // The last letter is the two bytes C5 A9. Read one character each and written as UTF-8 again,
    // they become the four bytes C3 85 C2 A9, hence another hash.
    const QByteArray accented("F-1,Wanjir\xc5\xa9");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString hash;
    } cases[] = {
        {"roster.xlsx", accented, FarmerImportService::fileSha256Bytes(accented)},
        {"ROSTER.XLSM", accented, FarmerImportService::fileSha256Bytes(accented)},
        {"roster.csv", ascii, FarmerImportService::fileSha256Bytes(ascii)},
        {"roster.txt", accented, FarmerImportService::fileSha256Bytes(QString::fromLatin1(accented).toUtf8())},
        {"roster", accented, FarmerImportService::fileSha256Bytes(QString::fromLatin1(accented).toUtf8())},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FarmerImportService::uploadHash(c.bytes, QString::fromLatin1(c.name)), c.hash) << c.name;
    // Proves that the two rules differ for this input; otherwise the table above could not tell
    // them apart.
    EXPECT_NE(FarmerImportService::uploadHash(accented, QStringLiteral("roster.csv")), FarmerImportService::fileSha256Bytes(accented));
}
