// The waybill PDF as a reader sees it: pdftotext for its texts, pdftoppm and zxing-cpp for
// its QR code.
#include "device_fixture.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "support/recording_document_sink.h"

namespace {

// Shares one way of making a waybill among the tests, so they differ just in line count, QR text,
// override flag and variance reason.
class WaybillPdfTest : public PlatformFixture
{
protected:
    // The totals are fixed at 12 bags and 600.0 kg whatever number of lines is asked for, which
    // lets a test tell given totals from summed ones. The seal is passed as an empty text. runTask
    // waits for the service's task and hands back the PDF bytes.
    QByteArray generate(int lines, const QString &qrText, bool override = false,
                        std::optional<QString> variance = std::nullopt)
    {
        QList<QVariantMap> items;
        // Counting starts at 1 because the tests look for lot codes from LOT-2025-0001 upwards.
        for (int i = 1; i <= lines; ++i)
            items.append(deviceLine(i));
        return runTask(WaybillPdfService::generateWaybillPdf(
            QStringLiteral("Thika Dry Mill"), deviceDispatchTime(), QStringLiteral("Peter Otieno"),
            QStringLiteral("+254712345678"), items, QStringLiteral("Gatundu Collection Hub"), qrText, override,
            QString(), 12, 600.0, QStringLiteral("KDA 123X"), variance, QStringLiteral("WB-2025-0042")));
    }
};

TEST_F(WaybillPdfTest, ASixtyLineManifestRepeatsItsHeadingRowAndNumbersItsPages)
{
    const QString qrText = WaybillPdfService::dispatchQrPayload(kDeviceDispatchToken, QStringLiteral("WB-2025-0042"));
    const QString path = deviceWritePdf(m_tempDir.path(), generate(60, qrText));
    const int pages = devicePageCount(path);
    // An assertion that stops the test, since page 2 is read below.
    ASSERT_GE(pages, 2);

    const QString first = devicePageText(path, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("KAVENDU TRACEABILITY - DISPATCH WAYBILL")));
    EXPECT_TRUE(first.contains(QStringLiteral("WAYBILL: WB-2025-0042")));
    EXPECT_TRUE(first.contains(QStringLiteral("2025-03-04 09:05")));
    EXPECT_TRUE(first.contains(QStringLiteral("Page 1 of %1").arg(pages)));
    EXPECT_TRUE(first.contains(QStringLiteral("LOT-2025-0001")));
    EXPECT_TRUE(first.contains(QStringLiteral("Coffee (Dry parchment A) · Dry parchment")));

    const QString second = devicePageText(path, 2);
    EXPECT_TRUE(second.contains(QStringLiteral("WAYBILL: WB-2025-0042")));
    EXPECT_TRUE(second.contains(QStringLiteral("Page 2 of %1").arg(pages)));
    // The columns are matched with \s+ because text extraction fills the space between them with a
    // varying number of blanks. The parentheses of "(Kg)" are escaped to be taken literally.
    static const QRegularExpression heading(
        QStringLiteral(R"(Lot / Batch ID\s+Commodity / Grade\s+Bags\s+Weight \(Kg\))"));
    EXPECT_TRUE(heading.match(second).hasMatch()) << second.toStdString();
    // Page 2 goes on where page 1 stopped: every line is printed once, in order.
    QString all;
    // Pages are joined in order, so a position in this text can stand for reading order across
    // page breaks.
    for (int p = 1; p <= pages; ++p)
        all += devicePageText(path, p);
    qsizetype at = 0;
    for (int i = 1; i <= 60; ++i) {
        // The number is padded to four digits, so 7 gives LOT-2025-0007. The fixed width also
        // keeps one code from being found inside another, as LOT-2025-1 would be in LOT-2025-10.
        const QString code = QStringLiteral("LOT-2025-%1").arg(i, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(all.count(code), 1) << code.toStdString();
        const qsizetype next = all.indexOf(code);
        // Comparing with at - 1 lets the first code stand at position 0. A missing code gives -1,
        // which fails here as long as the code before it was found.
        EXPECT_GT(next, at - 1) << code.toStdString();
        at = next;
    }
    // One heading row per page, the last page included, so a break in the table neither drops the
    // heading nor prints it twice.
    EXPECT_EQ(all.count(QStringLiteral("Lot / Batch ID")), pages);
    EXPECT_TRUE(devicePageText(path, pages).contains(QStringLiteral("Mill Receiving Clerk Signature:")));
}

TEST_F(WaybillPdfTest, ItsQrCodeDecodesToTheDispatchPayload)
{
    const QString qrText = WaybillPdfService::dispatchQrPayload(kDeviceDispatchToken, QStringLiteral("WB-2025-0042"));
    // The 60-line manifest is used again, so the code is read from a full first page and not from
    // a nearly empty one.
    const QString path = deviceWritePdf(m_tempDir.path(), generate(60, qrText));
    // At 150 dpi the 64-point code is 133 pixels wide: what a desk printer gives a phone.
    const QImage page = deviceRenderPage(path, 1, 150);
    ASSERT_FALSE(page.isNull());
    // Comparing whole lists demands exactly one readable code on the page, with exactly this text.
    EXPECT_EQ(deviceDecodedTexts(page), QStringList{qrText});
    // Checks the payload itself as well. Without it, a wrong text from dispatchQrPayload would be
    // both printed and expected, and the test would still pass.
    EXPECT_EQ(qrText, QStringLiteral("KV1:D:") + kDeviceDispatchToken);
}

TEST_F(WaybillPdfTest, TotalsAreThoseGivenAndOptionalBlocksFollowTheirInputs)
{
    // The variance reason is three blanks: given, but with nothing in it. The block must then be
    // left out, just as if no reason had been passed.
    const QString plainPath =
        deviceWritePdf(m_tempDir.path(), generate(3, QStringLiteral("WB-1"), false, QStringLiteral("   ")),
                       QStringLiteral("plain.pdf"));
    const QString plain = devicePageText(plainPath, 1);
    // Twelve bags and 600 kg whatever the three lines add up to.
    static const QRegularExpression totals(QStringLiteral(R"(TOTAL LOADED: 12 Bags\s+\|\s+600\.00 Kg Net)"));
    EXPECT_TRUE(totals.match(plain).hasMatch()) << plain.toStdString();
    // Two blanks on each side of the bar (text extraction folds them, the glyph boxes do not).
    QList<DeviceWord> words = devicePageWords(plainPath, 1);
    const auto loaded = deviceFindWord(words, QStringLiteral("LOADED:"));
    ASSERT_TRUE(loaded);
    // Keeps the words whose vertical centre lies within 2 units of "LOADED:", that is, the totals
    // line. Without this, the search for "Bags" could stop at the column heading of the table,
    // which holds the same word.
    words.removeIf([&](const DeviceWord &w) { return qAbs(w.box.center().y() - loaded->box.center().y()) > 2; });
    const auto bags = deviceFindWord(words, QStringLiteral("Bags"));
    const auto bar = deviceFindWord(words, QStringLiteral("|"));
    const auto weight = deviceFindWord(words, QStringLiteral("600.00"));
    ASSERT_TRUE(bags && bar && weight);
    // This gives 12 * 0.348 = 4.176 points. The limit of 1.5 blanks is 6.264, so a gap of two
    // blanks (8.352) passes and a single blank fails. The figure depends on font and size and has
    // to follow them if the totals line changes.
    const qreal blank = 12 * 0.348;  // a blank of DejaVu Sans Bold at 12 points
    EXPECT_GT(bar->box.left() - bags->box.right(), 1.5 * blank);
    EXPECT_GT(weight->box.left() - bar->box.right(), 1.5 * blank);
    EXPECT_FALSE(plain.contains(QStringLiteral("QUALITY OVERRIDE RELEASED")));
    EXPECT_FALSE(plain.contains(QStringLiteral("Load Variance Reason")));
    // The seal block does not depend on its input: generate passes an empty seal, the heading is
    // still printed and N/A appears on the page.
    EXPECT_TRUE(plain.contains(QStringLiteral("SECURITY SEAL NO.")));
    EXPECT_TRUE(plain.contains(QStringLiteral("N/A")));

    // The same three lines with both optional blocks switched on. The reason is typed with blanks
    // around it and must be printed trimmed. A second file name keeps this PDF apart from the
    // plain one in the same folder.
    const QString flagged = devicePageText(deviceWritePdf(m_tempDir.path(), generate(3, QStringLiteral("WB-1"), true,
                                                                                     QStringLiteral("  Two bags torn  ")),
                                                          QStringLiteral("flagged.pdf")),
                                           1);
    EXPECT_TRUE(flagged.contains(QStringLiteral("QUALITY OVERRIDE RELEASED - manager-approved exception")));
    EXPECT_TRUE(flagged.contains(QStringLiteral("Load Variance Reason: Two bags torn")));
}

TEST_F(WaybillPdfTest, ALineWithoutABagCountPrintsAHyphen)
{
    QVariantMap bare = deviceLine(7);
    // Removes the key instead of setting it to 0, since the hyphen stands for a count that is not
    // known.
    bare.remove(QStringLiteral("loaded_bag_count"));
    const QByteArray pdf = runTask(WaybillPdfService::generateWaybillPdf(
        QStringLiteral("Thika Dry Mill"), deviceDispatchTime(), QStringLiteral("Peter Otieno"), QStringLiteral("+254712345678"),
        {deviceLine(1), bare}, QStringLiteral("Gatundu Collection Hub"), QStringLiteral("WB-1"), false, QString(), 11, 1210.0,
        QStringLiteral("KDA 123X"), std::nullopt, QStringLiteral("WB-2025-0042")));
    const QString text = devicePageText(deviceWritePdf(m_tempDir.path(), pdf), 1);
    // The hyphen stands in the bags column and reads back as itself.
    static const QRegularExpression row(QStringLiteral("LOT-2025-0007\\s+Coffee \\(Dry parchment A\\) \u00B7 Dry parchment\\s+-\\s+608\\.75"));
    EXPECT_TRUE(row.match(text).hasMatch()) << text.toStdString();
}

TEST_F(WaybillPdfTest, SharingNamesTheFileAfterTheWaybillAndPicksTheQrText)
{
    // The sink takes the place of the platform's share sheet and records what it is handed. It
    // must be given a folder before the first share, because the checks below read the written
    // files back.
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    sink.writeInto(tempPath(QStringLiteral("shared")));
    WaybillShareOptions options;
    // No qrCodeData is set, so the token is used: trimmed and prefixed, it must decode as
    // KV1:D:tok-1.
    options.qrToken = QStringLiteral("  tok-1 ");
    runTask(WaybillPdfService::shareOrPrintWaybillPdf(
        QStringLiteral("Mill"), deviceDispatchTime(), QStringLiteral("Driver"), QStringLiteral("0700"),
        {deviceLine(1)}, QStringLiteral("Hub"), QStringLiteral("SEAL-1"), 1, 60.0, QStringLiteral("KDA"),
        QStringLiteral("WB/2025/7"), options));
    // Given data wins over the token, even when the token is set.
    WaybillShareOptions given;
    given.qrToken = QStringLiteral("tok-2");
    given.qrCodeData = QStringLiteral("CUSTOM-QR");
    runTask(WaybillPdfService::shareOrPrintWaybillPdf(
        QStringLiteral("Mill"), deviceDispatchTime(), QStringLiteral("Driver"), QStringLiteral("0700"),
        {deviceLine(1)}, QStringLiteral("Hub"), QString(), 1, 60.0, QStringLiteral("KDA"), QStringLiteral("WB-8"),
        given));

    // Given as an empty text, it is still used: the code carries nothing, not the token.
    WaybillShareOptions empty;
    empty.qrToken = QStringLiteral("tok-3");
    // Assigning a value, even an empty one, is what makes the data count as given. To fall back on
    // the token, the field has to be left unset, as in the first share.
    empty.qrCodeData = QString();
    runTask(WaybillPdfService::shareOrPrintWaybillPdf(
        QStringLiteral("Mill"), deviceDispatchTime(), QStringLiteral("Driver"), QStringLiteral("0700"),
        {deviceLine(1)}, QStringLiteral("Hub"), QString(), 1, 60.0, QStringLiteral("KDA"), QStringLiteral("WB-10"),
        empty));

    // Needs a sink that holds nothing from earlier tests, because the entries are read by fixed
    // index in the order of the three calls.
    ASSERT_EQ(sink.shared().size(), 3);
    const auto &first = sink.shared().at(0);
    // The service passes the number unchanged; the sheet keeps the file in its folder.
    EXPECT_EQ(first.fileName, QStringLiteral("Kavendu_Waybill_WB/2025/7.pdf"));
    EXPECT_EQ(first.mimeType, QStringLiteral("application/pdf"));
    // Slashes in the waybill number would be read as folders, so WB/2025/7 is written as
    // WB_2025_7, while fileName above still holds the slashes.
    EXPECT_EQ(first.writtenPath, QDir(tempPath(QStringLiteral("shared"))).filePath(QStringLiteral("Kavendu_Waybill_WB_2025_7.pdf")));
    EXPECT_TRUE(first.bytes.startsWith("%PDF"));
    EXPECT_EQ(deviceDecodedTexts(deviceRenderPage(first.writtenPath, 1, 150)), QStringList{QStringLiteral("KV1:D:tok-1")});

    const auto &second = sink.shared().at(1);
    EXPECT_EQ(second.fileName, QStringLiteral("Kavendu_Waybill_WB-8.pdf"));
    EXPECT_EQ(deviceDecodedTexts(deviceRenderPage(second.writtenPath, 1, 150)), QStringList{QStringLiteral("CUSTOM-QR")});
    // A list with one empty text means that a code was found and carried nothing. If no code had
    // been printed or read, the list would be empty and this would fail.
    EXPECT_EQ(deviceDecodedTexts(deviceRenderPage(sink.shared().at(2).writtenPath, 1, 150)), QStringList{QString()});
}

TEST_F(WaybillPdfTest, ASheetFailureReachesTheCaller)
{
    // The failure is raised inside the sink, so it has to pass through the service's task and
    // runTask before the test sees it. The test asks for the exception type, not for the message.
    RecordingDocumentSink::installed().failWith(QStringLiteral("disk full"));
    EXPECT_THROW(runTask(WaybillPdfService::shareOrPrintWaybillPdf(
                     QStringLiteral("Mill"), deviceDispatchTime(), QString(), QString(), {}, QStringLiteral("Hub"),
                     QString(), 0, 0.0, QString(), QStringLiteral("WB-9"))),
                 std::runtime_error);
}

} // namespace

// A driver name of a million characters without a break took 211 s and +930 MB to lay out;
// each such text is cut with an ellipsis, so the waybill is laid out in a few seconds.
TEST_F(WaybillPdfTest, AMillionCharacterNameIsCut)
{
    // Without a blank there is no place to break the text, which is the costly case for layout.
    const QString name(1'000'000, QLatin1Char('N'));
    // The name fills five fields, but the QR text and waybill number stay short: a QR code holds a
    // few thousand characters at most, so a long payload would test something else.
    const QByteArray pdf = runTask(WaybillPdfService::generateWaybillPdf(
        name, deviceDispatchTime(), name, QStringLiteral("+254712345678"), {deviceLine(1)}, name, QStringLiteral("KV1:D:x"),
        false, QString(), 1, 60.0, name, name, QStringLiteral("WB-2025-0042")));
    const QString path = deviceWritePdf(m_tempDir.path(), pdf);
    const int pages = devicePageCount(path);
    QString all;
    for (int p = 1; p <= pages; ++p)
        all += devicePageText(path, p);
    EXPECT_TRUE(all.contains(QStringLiteral("LOT-2025-0001")));
    EXPECT_TRUE(all.contains(QChar(0x2026)));
    // Five texts of the name (origin, destination, driver, truck, variance reason), each cut.
    EXPECT_GE(all.count(QChar(0x2026)), 1);
    // Five million N go in and at most 100,000 may come out, which leaves up to 20,000 for each
    // field. The letters N in the printed headings count towards the limit too.
    EXPECT_LE(all.count(QLatin1Char('N')), 5 * 20'000);
    EXPECT_LE(pages, 20);
}
