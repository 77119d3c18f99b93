// The flowing PDF layout: page breaks, repeated table headings, flexible space, wrapped
// cards, page formats, the packaged font and the worker thread.
#include "device_fixture.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_text.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <atomic>

namespace {

// Lays out small documents, writes them as PDF files and reads them back with outside tools, so
// the checks rest on page counts, extracted text, word boxes and decoded QR codes and not on the
// engine's inner state. Word boxes are in points, measured from the top left of the page. Most
// tests add blocks, render through `write` and then look for marker words chosen to be unique in
// the text. The last tests also call the engine's text limits directly, to pin the exact place of
// a cut.
class PdfEngineTest : public PlatformFixture
{
protected:
    // Renders on the calling thread; the worker thread is reached only through renderAsync().
    QString write(const PdfDocument &doc, const QString &name)
    {
        return deviceWritePdf(m_tempDir.path(), doc.render().bytes, name);
    }

    static QList<QStringList> tableRows(int count)
    {
        QList<QStringList> rows;
        // The padding keeps one code from being part of another: unpadded, ROW-1 would also be
        // found in ROW-10 and ROW-100, and counting each row once would fail. Three digits serve
        // up to 999 rows.
        for (int i = 1; i <= count; ++i)
            rows.append({QStringLiteral("ROW-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("value %1").arg(i)});
        return rows;
    }
};

TEST_F(PdfEngineTest, TablesBreakBetweenRowsAndRepeatTheirHeadingOnlyWhenAsked)
{
    for (const bool repeat : {true, false}) {
        PdfTableStyle style;
        style.repeatHeading = repeat;
        PdfDocument doc;
        doc.add(Pdf::table({PdfTableColumn{QStringLiteral("Code")}, PdfTableColumn{QStringLiteral("Value")}},
                           tableRows(120), style));
        const QString path = write(doc, repeat ? QStringLiteral("repeat.pdf") : QStringLiteral("once.pdf"));
        const int pages = devicePageCount(path);
        // With a single page, a repeated heading and one printed once would give the same count.
        ASSERT_GE(pages, 3);
        int headings = 0;
        QString all;
        for (int p = 1; p <= pages; ++p) {
            const QString text = devicePageText(path, p);
            // "Code" stands in the heading alone, as the rows hold only "ROW-" and "value", so its
            // count is the number of headings.
            headings += int(text.count(QStringLiteral("Code")));
            all += text;
        }
        EXPECT_EQ(headings, repeat ? pages : 1);
        // Exactly one of each: no row is lost at a page break, and none is printed on both sides
        // of it.
        for (int i = 1; i <= 120; ++i)
            EXPECT_EQ(all.count(QStringLiteral("ROW-%1").arg(i, 3, 10, QLatin1Char('0'))), 1);
    }
}

TEST_F(PdfEngineTest, FlexibleSpacePushesWhatFollowsToTheFootOfThePage)
{
    PdfDocument doc(PdfPageFormat::a4Portrait(32));
    doc.add({Pdf::text(QStringLiteral("TOPLINE")), Pdf::flex(), Pdf::text(QStringLiteral("MIDLINE")), Pdf::flex(),
             Pdf::text(QStringLiteral("FOOTLINE"))});
    const QList<DeviceWord> words = devicePageWords(write(doc, QStringLiteral("flex.pdf")), 1);
    const auto top = deviceFindWord(words, QStringLiteral("TOPLINE"));
    const auto mid = deviceFindWord(words, QStringLiteral("MIDLINE"));
    const auto foot = deviceFindWord(words, QStringLiteral("FOOTLINE"));
    ASSERT_TRUE(top && mid && foot);
    EXPECT_NEAR(top->box.top(), 32, 3);
    // The foot of the printable area is the page height less the margin, 841.89 - 32 = 809.89.
    EXPECT_NEAR(foot->box.bottom(), 841.89 - 32, 4);
    // Two flexible spaces share the free height evenly.
    EXPECT_NEAR(mid->box.center().y(), (top->box.center().y() + foot->box.center().y()) / 2, 2);
}

TEST_F(PdfEngineTest, CardsWrapTwoToALineAndAHeadingStaysWithItsTable)
{
    PdfDocument doc(PdfPageFormat::a4Portrait(24));
    QList<PdfBlock> cards;
    PdfBoxStyle card;
    // Two cards and the space between take 255 + 12 + 255 = 522 points of the 595.28 - 48 = 547.28
    // available. A third would need 789, so it starts a new line.
    card.fixedWidthPt = 255;
    card.paddingPt = PdfBoxStyle::even(12);
    card.borderColor = QColor(0x38, 0x8E, 0x3C);
    card.borderWidthPt = 1.2;
    card.radiusPt = 6;
    for (int i = 1; i <= 3; ++i)
        cards.append(Pdf::box(Pdf::row({Pdf::qr(QStringLiteral("OUT-%1").arg(i), 86),
                                        Pdf::expanded(Pdf::text(QStringLiteral("CARD-%1").arg(i)))},
                                       10),
                              card));
    doc.add(Pdf::wrap(cards, 12, 12));
    // Fill the page so that only the heading would still fit at its foot.
    doc.add(Pdf::gap(841.89 - 48 - 2 * 110 - 12 - 30));
    // The gap above leaves 30 points free. A card is 86 + 2 * 12 = 110 high, two lines of them
    // with 12 between take 232, and the gap fills 531.89 of the 561.89 left. The 12 point heading
    // would fit there alone, but not together with its table.
    doc.add(Pdf::keepWithNext(Pdf::text(QStringLiteral("KEPTHEADING"), PdfTextStyle{}.withSize(12).withBold())));
    doc.add(Pdf::table({PdfTableColumn{QStringLiteral("Plot ID")}}, tableRows(2)));
    const QString path = write(doc, QStringLiteral("cards.pdf"));

    const QList<DeviceWord> words = devicePageWords(path, 1);
    const auto one = deviceFindWord(words, QStringLiteral("CARD-1"));
    const auto two = deviceFindWord(words, QStringLiteral("CARD-2"));
    const auto three = deviceFindWord(words, QStringLiteral("CARD-3"));
    ASSERT_TRUE(one && two && three);
    EXPECT_NEAR(one->box.top(), two->box.top(), 0.5);
    EXPECT_NEAR(two->box.left() - one->box.left(), 255 + 12, 0.5);
    EXPECT_NEAR(three->box.left(), one->box.left(), 0.5);
    // The second line starts below the first line's codes, which are 86 points high.
    EXPECT_GT(three->box.top(), one->box.top() + 86);
    // Each card's QR code reads back.
    const QStringList codes = deviceDecodedTexts(deviceRenderPage(path, 1, 150));
    // Compared as sets, because the order in which the codes are found on the page does not
    // matter.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()),
              (QSet<QString>{QStringLiteral("OUT-1"), QStringLiteral("OUT-2"), QStringLiteral("OUT-3")}));

    // The heading has left the 30 free points on page one and moved over with its table.
    ASSERT_EQ(devicePageCount(path), 2);
    EXPECT_FALSE(devicePageText(path, 1).contains(QStringLiteral("KEPTHEADING")));
    const QString second = devicePageText(path, 2);
    EXPECT_TRUE(second.contains(QStringLiteral("KEPTHEADING")));
    EXPECT_TRUE(second.contains(QStringLiteral("Plot ID")));
}

TEST_F(PdfEngineTest, BulletsParagraphsAndPageFormats)
{
    PdfDocument label(PdfPageFormat::custom(QSizeF(150, 150), 10));
    // The flexible spaces above and below centre the column from top to bottom; the alignment
    // centres its parts from side to side.
    label.add({Pdf::flex(), Pdf::column({Pdf::text(QStringLiteral("KAVENDU"), PdfTextStyle{}.withSize(8).withBold()),
                                          Pdf::gap(4), Pdf::qr(QStringLiteral("KV1:H:abc"), 90)},
                                         Qt::AlignHCenter),
               Pdf::flex()});
    const QString labelPath = write(label, QStringLiteral("label.pdf"));
    // pdfinfo pads its labels with blanks, hence the loose match between label and value.
    static const QRegularExpression labelSize(QStringLiteral("Page size:\\s+150 x 150 pts"));
    EXPECT_TRUE(labelSize.match(QString::fromUtf8(deviceRunTool(QStringLiteral("pdfinfo"), {labelPath}))).hasMatch());
    const QImage labelImage = deviceRenderPage(labelPath, 1, 300);
    EXPECT_EQ(deviceDecodedTexts(labelImage), QStringList{QStringLiteral("KV1:H:abc")});

    PdfDocument doc(PdfPageFormat::a4Portrait(Pdf::mm(20)));
    doc.add(Pdf::bullets({QStringLiteral("Plot P-1 is missing usable polygon geometry."),
                          QStringLiteral("Plot P-2 verification status is PENDING.")}));
    doc.add(Pdf::spans({PdfSpan{QStringLiteral("Status: "), PdfTextStyle{}},
                        PdfSpan{QStringLiteral("READY"), PdfTextStyle{}.withBold().withColor(QColor(0x2E, 0x7D, 0x32))}}));
    // Numbered words make the end recognisable: finding word899 on page two shows that the text
    // ran on to its last word.
    QString paragraph;
    for (int i = 0; i < 900; ++i)
        paragraph += QStringLiteral("word%1 ").arg(i);
    doc.add(Pdf::text(paragraph));
    const QString path = write(doc, QStringLiteral("bullets.pdf"));
    const QString first = devicePageText(path, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("• Plot P-1 is missing usable polygon geometry.")));
    // Two spans of different style read as one line, with the blank between them kept.
    EXPECT_TRUE(first.contains(QStringLiteral("Status: READY")));
    // A long paragraph goes on over the next page.
    ASSERT_EQ(devicePageCount(path), 2);
    EXPECT_TRUE(devicePageText(path, 2).contains(QStringLiteral("word899")));
}

TEST_F(PdfEngineTest, DocumentsAreSetInThePackagedFontAndBuiltOffTheCallingThread)
{
    EXPECT_TRUE(PdfFonts::packaged());
    // Shared with the footer function, which runs on another thread and may be copied, so the
    // value outlives every copy. It stays null until the footer is called.
    auto bandThread = std::make_shared<std::atomic<QThread *>>(nullptr);
    PdfDocument doc;
    doc.setFooter(
        [bandThread](int page, int count) {
            bandThread->store(QThread::currentThread());
            return Pdf::text(QStringLiteral("Page %1 of %2").arg(page).arg(count));
        },
        8);
    doc.add(Pdf::text(QStringLiteral("Coffee — Café · 100%")));
    const PdfOutput output = runTask(doc.renderAsync());
    EXPECT_EQ(output.pageCount, 1);
    // Checked first, because a footer that was never called would leave null, which also differs
    // from this thread.
    EXPECT_NE(bandThread->load(), nullptr);
    EXPECT_NE(bandThread->load(), QThread::currentThread());
    const QString path = deviceWritePdf(m_tempDir.path(), output.bytes, QStringLiteral("font.pdf"));
    // The dashes, accents and dots must come back as the same characters, so the font's mapping to
    // Unicode is tested along with its glyphs.
    EXPECT_TRUE(devicePageText(path, 1).contains(QStringLiteral("Coffee — Café · 100%")));
    const QString fonts = QString::fromUtf8(deviceRunTool(QStringLiteral("pdffonts"), {path}));
    // One font, DejaVu Sans, embedded (the "emb" column).
    const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // pdffonts prints a title line and a dashed rule first, and both are dropped. An empty rest
    // would let the loop below pass without checking a font.
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    for (const QString &line : fontLines) {
        EXPECT_TRUE(line.startsWith(QLatin1String("DejaVuSans"))) << line.toStdString();
        // Matches the end of the encoding column and the "emb" column with the blanks between
        // them, so it depends on the column widths pdffonts prints.
        EXPECT_TRUE(line.contains(QStringLiteral("Identity-H       yes"))) << line.toStdString();
    }
}

TEST_F(PdfEngineTest, AFailedBuildReachesTheAwaitingCaller)
{
    PdfDocument doc;
    // Lower-case text needs byte mode, and the largest QR code holds 2,953 bytes, so 8,000
    // characters cannot be encoded and the build has to fail.
    doc.add(Pdf::qr(QString(8000, QLatin1Char('x')), 64));
    // The exception is raised away from this thread and must be carried over to whoever awaits the
    // task; the direct call below must give the same type.
    EXPECT_THROW(runTask(doc.renderAsync()), std::runtime_error);
    EXPECT_THROW(doc.render(), std::runtime_error);
}

} // namespace

// Qt writes page boxes in whole points, so A4 came out 595 × 842. The box is the page's
// own size, and on every page the content stands where it was laid out: measured from the
// top, a word sits at the same height on a page of 800 points and on one of 800.5.
TEST_F(PdfEngineTest, PagesHaveTheirExactSizeAndTheContentItsPlace)
{
    PdfDocument a4;
    a4.add(Pdf::text(QStringLiteral("Kavendu")));
    const QByteArray bytes = a4.render().bytes;
    // Looks into the raw bytes, since a tool may round what it prints. The pattern stops after
    // 841.89 so that further decimals are accepted.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595.28 841.89")) << "A4 box";
    EXPECT_FALSE(bytes.contains("/MediaBox [0 0 595.000000 842.000000]"));
    const QString a4Path = deviceWritePdf(m_tempDir.path(), bytes, QStringLiteral("a4.pdf"));
    static const QRegularExpression a4Size(QStringLiteral("Page size:\\s+595.28 x 841.89 pts \\(A4\\)"));
    EXPECT_TRUE(a4Size.match(QString::fromUtf8(deviceRunTool(QStringLiteral("pdfinfo"), {a4Path}))).hasMatch());

    // Builds a two-page document of the given size and returns the tops of four words in a fixed
    // order: header and body of page one, then of page two.
    const auto wordTops = [this](QSizeF size, const QString &name) {
        PdfDocument doc(PdfPageFormat::custom(size, 30));
        doc.setHeader([](int page, int) { return Pdf::text(QStringLiteral("Header%1").arg(page)); }, 6);
        doc.add(Pdf::text(QStringLiteral("Opening")));
        // As tall as the whole page, so it cannot fit between the margins below "Opening", and
        // "Closing" has to land on page two.
        doc.add(Pdf::gap(size.height()));
        doc.add(Pdf::text(QStringLiteral("Closing")));
        const QString path = write(doc, name);
        QList<qreal> tops;
        for (const auto &[page, word] : {std::pair{1, "Header1"}, {1, "Opening"}, {2, "Header2"}, {2, "Closing"}}) {
            const std::optional<DeviceWord> found = deviceFindWord(devicePageWords(path, page), QLatin1String(word));
            // A missing word gives -1, which fails the check for a positive top. Otherwise two
            // missing words would compare as equal.
            tops.append(found ? found->box.top() : -1);
        }
        return tops;
    };
    const QList<qreal> whole = wordTops(QSizeF(600, 800), QStringLiteral("whole.pdf"));
    // Rounding this page to whole points would move its content by up to half a point, far beyond
    // the 0.01 allowed below.
    const QList<qreal> fraction = wordTops(QSizeF(600, 800.5), QStringLiteral("fraction.pdf"));
    ASSERT_EQ(whole.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(whole.at(i), 0) << i;
        EXPECT_NEAR(fraction.at(i), whole.at(i), 0.01) << i;
    }
}

// A text whose script changes with every character costs Qt a font lookup per character:
// 20,000 such characters took 3 s here (10 s in an instrumented build). Cut after the
// changes a document holds, the page is laid out in a moment; a real text is not cut.
TEST_F(PdfEngineTest, ATextWhoseScriptChangesWithEveryCharacterIsCutBeforeItIsLaidOut)
{
    // Each repeat is 36 characters with three changes: Latin to Devanagari, to Arabic and back.
    // The loop stops after 334 repeats, 12,024 characters with about 1,000 changes, which must
    // stay under the limit.
    const QString mixed = QStringLiteral("Mkulima Kamau \u0915\u093F\u0938\u093E\u0928 \u0645\u0632\u0627\u0631\u0639 1,250 kg; ");
    QString real;
    while (real.size() < 12'000)
        real += mixed;
    EXPECT_EQ(PdfEngine::scriptChangeCut(real), -1) << "a few changes a line are kept";
    QString alternating;
    for (int i = 0; i < 6000; ++i)
        alternating += (i % 2) ? QStringLiteral("\u0915") : QStringLiteral("a");
    // From the second character on, each brings one change, so character number i, counted from 0,
    // is change i. The cut falls at the first change too many, at index kMaxScriptChanges + 1.
    EXPECT_EQ(PdfEngine::scriptChangeCut(alternating), PdfEngine::kMaxScriptChanges + 1);
    // Digits, blanks and punctuation belong to no script of their own, so they count as no change.
    EXPECT_EQ(PdfEngine::scriptChangeCut(QStringLiteral("12, 34. (56)")), -1);
    // A character outside the basic plane counts once, as its pair.
    QString pairs;
    for (int i = 0; i < 6000; ++i)
        pairs += (i % 2) ? QStringLiteral("\U00010330") : QStringLiteral("a");
    // The cut is an index in UTF-16 units, and each "a" with its pair takes three. Were the limit
    // 4, five characters would stay, a pair a pair a, which is 5 / 2 * 3 + 1 = 7 units. The
    // formula holds only for an even limit.
    EXPECT_EQ(PdfEngine::scriptChangeCut(pairs), (PdfEngine::kMaxScriptChanges + 1) / 2 * 3 + 1);

    QString text;
    while (text.size() < 20'000)
        text += QString::fromUtf16(u"\u1500\uF700\u0A05");
    PdfDocument doc;
    doc.add(Pdf::spans({{text, PdfTextStyle{}}}));
    QElapsedTimer clock;
    // Started after the text is built, so only layout and writing are timed.
    clock.start();
    const PdfOutput output = doc.render();
    const qint64 took = clock.elapsed();
    EXPECT_GE(output.pageCount, 1);
    // The bound is half of the 3 s the uncut text took, which leaves room for a slow machine but
    // still catches a missing cut.
    EXPECT_LT(took, 1500) << took << " ms";
}

// One unbroken name of a million characters took 211 s to lay out. A paragraph, a table
// cell and a heading hold at most 20,000 characters, cut with an ellipsis.
TEST_F(PdfEngineTest, TextsLongerThanADocumentHoldsAreCutWithAnEllipsis)
{
    const QString name = QString(1'000'000, QLatin1Char('W'));
    PdfDocument doc;
    // The long name goes in five times: in two spans here, then in a table heading, a cell and a
    // bullet. No other text has a capital W, so counting that letter measures what was kept.
    doc.add(Pdf::spans({{QStringLiteral("Farmer: "), PdfTextStyle{}}, {name, PdfTextStyle{}.withBold()}, {name, {}}}));
    doc.add(Pdf::table({{QStringLiteral("Name")}, {name}}, {{name, QStringLiteral("x")}}));
    doc.add(Pdf::bullets({name}));
    const PdfOutput output = doc.render();
    const QString path = deviceWritePdf(m_tempDir.path(), output.bytes, QStringLiteral("long.pdf"));
    QString all;
    for (int page = 1; page <= output.pageCount; ++page)
        all += devicePageText(path, page);
    EXPECT_LE(all.count(QLatin1Char('W')), 5 * PdfEngine::kMaxTextChars) << "five texts of the name, each cut";
    EXPECT_GE(all.count(QChar(0x2026)), 1);

    EXPECT_EQ(PdfEngine::boundedText(QStringLiteral("short")), QStringLiteral("short"));
    const QString exact(PdfEngine::kMaxTextChars, QLatin1Char('a'));
    // The limit itself is still allowed; only one character more brings the cut.
    EXPECT_EQ(PdfEngine::boundedText(exact), exact);
    const QString cut = PdfEngine::boundedText(exact + QLatin1Char('b'));
    // The ellipsis counts towards the limit, so one character less of the text is kept.
    EXPECT_EQ(cut.size(), PdfEngine::kMaxTextChars);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // Never between the halves of a surrogate pair.
    const QString pairs = QString(PdfEngine::kMaxTextChars - 2, QLatin1Char('a')) + QStringLiteral("\U0001F33F\U0001F33F");
    // The text is two units over the limit. Keeping kMaxTextChars - 1 units would end on the first
    // half of the first emoji, so the cut has to step back before the ellipsis is added.
    const QString pairCut = PdfEngine::boundedText(pairs);
    EXPECT_FALSE(pairCut.at(pairCut.size() - 2).isHighSurrogate());
    EXPECT_TRUE(pairCut.endsWith(QChar(0x2026)));
}
