// The intake receipt's ESC/POS stream, compared byte for byte with golden files.
#include "printing_fixture.h"

#include "services/printing/escpos_encoder.h"
#include "services/printing/intake_receipt_escpos_builder.h"

namespace {

// Checks the bytes built for a receipt, as whole streams against golden files and as single lines
// or commands where one rule matters. build turns a document into a stream for a paper width, and
// textLines cuts that stream back into its printed lines. Most tests start from the bare document
// and change just the fields they are about. Text that cannot be encoded has to end in a
// ReceiptEncodingError, not in a damaged stream. Nothing is sent to the printer link; the style
// test works on the encoder directly.
class IntakeReceiptEscPosTest : public PrintingFixture
{
protected:
    QByteArray build(const IntakeReceiptDocument &document, int width = 80)
    {
        return runTask(IntakeReceiptEscPosBuilder(width).buildBytes(document));
    }
    // The text lines of a stream (what follows each FS . up to its LF).
    static QList<QByteArray> textLines(const QByteArray &bytes)
    {
        QList<QByteArray> lines;
        qsizetype at = 0;
        while ((at = bytes.indexOf("\x1c.", at)) >= 0) {
            const qsizetype end = bytes.indexOf('\n', at);
            // The 2 skips the FS . itself: for 1c 2e 41 0a, at is 0 and end is 3, leaving one
            // byte, "A".
            lines.append(bytes.mid(at + 2, end - at - 2));
            at = end;
        }
        return lines;
    }
};

TEST_F(IntakeReceiptEscPosTest, TestReceiptMatchesGoldenAtBothWidths)
{
    // The test pattern takes no document, so the clock is set to the time the golden files were
    // made for.
    clock().setNow(PrintingTest::receiptTime());
    struct Case { int width; const char *golden; };
    // There are two layouts, and other widths fall to one of them: 72 and 100 give the 80 mm
    // stream, 40 gives the 58 mm one.
    const Case cases[] = {{58, "test_receipt_58mm.bin"}, {80, "test_receipt_80mm.bin"}, {72, "test_receipt_80mm.bin"},
                          {100, "test_receipt_80mm.bin"}, {40, "test_receipt_58mm.bin"}};
    for (const Case &c : cases) {
        const QByteArray expected = PrintingTest::golden(QLatin1String(c.golden));
        // golden returns an empty array for a file it cannot open; stopping here names the file
        // instead of reporting a puzzling byte difference.
        ASSERT_FALSE(expected.isEmpty()) << c.golden;
        EXPECT_EQ(runTask(IntakeReceiptEscPosBuilder(c.width).buildTestPattern()), expected) << c.width << " mm";
    }
}

TEST_F(IntakeReceiptEscPosTest, DocumentWithoutOptionalFieldsMatchesGolden)
{
    const QByteArray expected = PrintingTest::golden(QStringLiteral("receipt_without_optional_fields_80mm.bin"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(build(PrintingTest::bareDocument()), expected);

    // Blank optional texts count as absent.
    IntakeReceiptDocument blanks = PrintingTest::bareDocument();
    blanks.facilityName = QStringLiteral("   ");
    blanks.farmerPhone = QStringLiteral(" ");
    blanks.productForm = QString();
    blanks.grade = QStringLiteral("\t");
    blanks.measurementValue = QStringLiteral("  ");
    blanks.lotCode = QStringLiteral(" ");
    blanks.footer = QStringLiteral("  ");
    blanks.qrText = QStringLiteral("   ");
    // Matching the same golden file shows that a blank field leaves no label or empty line behind.
    EXPECT_EQ(build(blanks), expected);
    EXPECT_FALSE(expected.contains("\x1d(k")); // no QR symbol
}

TEST_F(IntakeReceiptEscPosTest, SeventyByteLabelIsStoredWithItsByteCount)
{
    IntakeReceiptDocument d = PrintingTest::bareDocument();
    // The prefix has 6 characters and 64 more follow, 70 bytes in all. The command's count adds
    // its own three bytes, so 73 goes into the low byte and 0 into the high one.
    d.qrText = QStringLiteral("KV1:H:") + QString(64, QLatin1Char('a'));
    const QByteArray bytes = build(d);
    const QByteArray store = QByteArray("\x1d\x28\x6b", 3) + char(73) + char(0) + char(49) + char(80) + char(48);
    const qsizetype at = bytes.indexOf(store);
    ASSERT_GE(at, 0);
    EXPECT_EQ(bytes.mid(at + store.size(), 70), d.qrText.toLatin1());
    // Module size 4 and level L come first, the print function right after the data.
    EXPECT_TRUE(bytes.contains(QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x04\x1d\x28\x6b\x03\x00\x31\x45\x30", 16)));
    // The length is given outright because the command holds a zero byte, where a plain C string
    // would end.
    EXPECT_EQ(bytes.mid(at + store.size() + 70, 8), QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8));
}

TEST_F(IntakeReceiptEscPosTest, TextRulesAndReplacements)
{
    IntakeReceiptDocument d = PrintingTest::bareDocument();
    // Quotes, the bullet and the no-break space are swapped for plain characters. This also covers
    // some that Latin-1 does have, such as U+00BB and U+00B4.
    d.farmerName = QStringLiteral("Ng\u2019ang\u2019a \u00BBMama\u00BB\u00A0Wanjiru \u2022 \u00B4s");
    d.netWeightKg = 125.5;
    const QList<QByteArray> lines = textLines(build(d));
    EXPECT_TRUE(lines.contains(QByteArray("Farmer: Ng'ang'a \"Mama\" Wanjiru . 's")));
    EXPECT_TRUE(lines.contains(QByteArray("Net weight: 125.50 kg")));
    EXPECT_TRUE(lines.contains(QByteArray("Date: 2025-03-04 09:05")));
    // The bare document sets neither bags nor plot. These lines still print with empty values,
    // unlike the optional fields, which are left out.
    EXPECT_TRUE(lines.contains(QByteArray("Bags: 0 ()")));
    EXPECT_TRUE(lines.contains(QByteArray("Plot: ")));
    // Latin-1 letters pass unchanged.
    d.farmerName = QStringLiteral("Jos\u00E9");
    EXPECT_TRUE(textLines(build(d)).contains(QByteArray("Farmer: Jos\xE9")));
}

TEST_F(IntakeReceiptEscPosTest, CharacterOutsideLatin1FailsTheBuild)
{
    IntakeReceiptDocument d = PrintingTest::bareDocument();
    // U+0101 lies beyond 0xFF and has no replacement, so the build throws; it does not print a
    // wrong letter in a name.
    d.farmerName = QStringLiteral("W\u0101njiru"); // a with macron
    EXPECT_THROW(build(d), ReceiptEncodingError);
    d = PrintingTest::bareDocument();
    d.qrText = QStringLiteral("KV1:H:\u20AC");
    EXPECT_THROW(build(d), ReceiptEncodingError);
}

// Texts of a receipt come from farmers and operators: a name holding ESC p 0 25 250 opened
// the cash drawer, one holding GS V cut the paper mid-receipt.
TEST_F(IntakeReceiptEscPosTest, ControlCharactersOfAnyTextNeverReachThePrinter)
{
    IntakeReceiptDocument d = PrintingTest::bareDocument();
    // Removing the control characters is enough to disarm the sequence: the "p" and 0xFA, a
    // Latin-1 letter, stay as ordinary text.
    d.farmerName = QStringLiteral("Amina") + QChar(0x1B) + QStringLiteral("p") + QChar(0) + QChar(0x19) + QChar(0xFA);
    d.plot = QStringLiteral("Upper") + QChar(0x1D) + QStringLiteral("V0") + QChar(0x1D) + QStringLiteral("V") + QChar(1)
        + QStringLiteral("Block");
    // Line breaks and tabs turn into spaces, where other control characters vanish, so the words
    // on either side do not run together.
    d.variety = QStringLiteral("SL28\nRuiru\t11\r");
    // DEL and the range 0x80 to 0x9F count as control characters too.
    d.commodity = QStringLiteral("Coffee") + QChar(0x7F) + QChar(0x85) + QChar(0x9B) + QStringLiteral("cherry");
    d.footer = QStringLiteral("Thanks") + QChar(0x1B) + QStringLiteral("@") + QChar(0x10) + QChar(0x14) + QChar(1);
    d.qrText = QStringLiteral("KV1:H:tok") + QChar(0x1B) + QStringLiteral("d");
    const QByteArray bytes = build(d);

    EXPECT_EQ(bytes.count(QByteArray("\x1dV")), 1) << "one cut, at the end";
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x1dV0")));
    EXPECT_FALSE(bytes.contains(QByteArray("\x1bp")));
    EXPECT_FALSE(bytes.contains(QByteArray("\x10\x14")));
    EXPECT_EQ(bytes.count(QByteArray("\x1b@")), 1) << "the initialisation alone";
    const QList<QByteArray> lines = textLines(bytes);
    EXPECT_TRUE(lines.contains(QByteArray("Farmer: Aminap\xFA")));
    EXPECT_TRUE(lines.contains(QByteArray("Plot: UpperV0VBlock")));
    EXPECT_TRUE(lines.contains(QByteArray("Variety: SL28 Ruiru 11 ")));
    EXPECT_TRUE(lines.contains(QByteArray("Commodity: Coffeecherry")));
    for (const QByteArray &line : lines) {
        if (line.startsWith("\x1d(k"))
            continue; // the QR symbol's commands, which follow an FS . of their own
        for (const char byte : line) {
            // Where char is signed, 0xFA would be negative and fail the comparison, hence the
            // cast.
            const auto u = quint8(byte);
            EXPECT_TRUE(u >= 0x20 && (u < 0x7F || u > 0x9F)) << "byte " << int(u) << " in " << line.toStdString();
        }
    }
}

// The store command counts its bytes in 16 bits; a longer text wrapped around and the
// printer read the rest of it as commands.
TEST_F(IntakeReceiptEscPosTest, AQrTextLongerThanAQrCodeHoldsFailsTheBuild)
{
    IntakeReceiptDocument d = PrintingTest::bareDocument();
    // The limit itself is still allowed; one byte more has to throw.
    d.qrText = QString(EscPosEncoder::kMaxQrBytes, QLatin1Char('7'));
    const QByteArray bytes = build(d);
    const qsizetype count = EscPosEncoder::kMaxQrBytes + 3;
    const QByteArray store = QByteArray("\x1d\x28\x6b", 3) + char(count & 0xFF) + char(count >> 8) + QByteArray("\x31\x50\x30", 3);
    EXPECT_TRUE(bytes.contains(store));
    // With the three command bytes added, 65533 comes to 65536, which is 0 in 16 bits, and 65534
    // wraps to 1. 70000 would wrap to 4467, a count that looks plausible.
    for (const qsizetype size : {EscPosEncoder::kMaxQrBytes + 1, qsizetype(65533), qsizetype(65534), qsizetype(70000)}) {
        d.qrText = QString(size, QLatin1Char('7'));
        EXPECT_THROW(build(d), ReceiptEncodingError) << size;
    }
}

TEST_F(IntakeReceiptEscPosTest, SameStyleLinesCarryNoStyleCommands)
{
    EscPosEncoder encoder;
    encoder.initialize();
    const EscPosEncoder::Style heading{.emphasised = true};
    encoder.textLine(QStringLiteral("A"), heading);
    encoder.textLine(QStringLiteral("B"), heading);
    // The encoder remembers the style it last sent: 1b4501 switches emphasis on before "A" and is
    // not repeated for "B". The position command and the FS . are sent for both lines.
    EXPECT_EQ(encoder.bytes(), QByteArray::fromHex("1b40"
                                                   "1b240000" "1b4501" "1c2e" "410a"
                                                   "1b240000" "1c2e" "420a"));
}

TEST_F(IntakeReceiptEscPosTest, FormatsLocalDate)
{
    EXPECT_EQ(IntakeReceiptEscPosBuilder::formatDate(QDateTime(QDate(2025, 3, 4), QTime(9, 5))),
              QStringLiteral("2025-03-04 09:05"));
    // The year is padded to four digits, so 987 becomes "0987" and the date keeps its width.
    EXPECT_EQ(IntakeReceiptEscPosBuilder::formatDate(QDateTime(QDate(987, 11, 30), QTime(23, 59))),
              QStringLiteral("0987-11-30 23:59"));
}

} // namespace
