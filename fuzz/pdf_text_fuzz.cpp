// Texts of outside laid out as the documents set them: paragraphs of runs, table cells and
// headings, at any width, on the PDF writer's metrics. A text longer than a document holds
// is cut (never inside a surrogate pair) and ends in an ellipsis, and is laid out in bounded
// time; every layout ends with a finite size.
#include "fuzz_support.h"

#include "platform/pdf/pdf_fonts.h"
#include "platform/pdf/pdf_nodes.h"
#include "platform/pdf/pdf_text.h"

#include <QtCore/QBuffer>
#include <QtCore/QHashFunctions>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPdfWriter>

#include <cmath>
#include <vector>

namespace {

QPdfWriter &fuzzWriter()
{
    static QBuffer buffer;
    static QPdfWriter *writer = [] {
        buffer.open(QIODevice::WriteOnly);
        auto *w = new QPdfWriter(&buffer);
        w->setResolution(72);
        return w;
    }();
    return *writer;
}

// The fonts the inputs are set in, held for the whole run as a document holds them while it
// is laid out and painted. Qt's font cache, once past a few megabytes, drops the faces of
// every font no live QFont refers to; without these each input would find and load the
// packaged faces, their fallbacks and their per-script engines again (fontconfig, FreeType):
// work a document does once.
void holdDocumentFonts()
{
    // Never destroyed, like the application: the font cache goes with the thread's storage.
    static auto *held = new std::vector<QFont>;
    PdfEngine::LayoutContext ctx(&fuzzWriter());
    std::vector<PdfTextStyle> styles{PdfTextStyle{}};
    for (int size = 6; size < 18; ++size)
        styles.push_back(PdfTextStyle{}.withBold().withSize(size));
    for (const PdfTextStyle &style : styles) {
        held->emplace_back(ctx.font(style), ctx.device());
        QFontMetricsF(held->back()).height(); // loads its engines, which the cache then keeps
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: Qt's font cache must outlive every thread's storage.
    new QGuiApplication(*argc, *argv);
    PdfFonts::family();
    holdDocumentFonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const qreal width = 20 + data[0] * 2.5;
    QString text = fuzzUtf16(data + 3, size - 3);
    PdfEngine::LayoutContext ctx(&fuzzWriter());
    const PdfTextStyle plain;

    if (data[2] == 0 && !text.isEmpty()) {
        // Now and then a text past the limit (one unbroken run or words), laid out once.
        while (text.size() <= PdfEngine::kMaxTextChars)
            text += text;
        const QString cut = PdfEngine::boundedText(text);
        // One code unit shorter where the cut would split a surrogate pair.
        const bool pairAtCut = text.at(PdfEngine::kMaxTextChars - 2).isHighSurrogate();
        KV_FUZZ_CHECK(cut.size() == PdfEngine::kMaxTextChars - (pairAtCut ? 1 : 0));
        KV_FUZZ_CHECK(cut.endsWith(QChar(0x2026)));
        KV_FUZZ_CHECK(text.startsWith(cut.chopped(1)));
        const qsizetype kept = cut.size() - 1;
        KV_FUZZ_CHECK(!(text.at(kept - 1).isHighSurrogate() && text.at(kept).isLowSurrogate()));
        // Laying out the whole cut text is Qt's shaping of 20,000 characters, a tenth of a
        // second a time: it is done for one such input in 256 (picked by the whole input, so
        // that the inputs the corpus keeps do not all take it), the cut itself for all.
        if (qHash(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))) % 256 == 0) {
            const PdfEngine::TextNode paragraph(QList<PdfSpan>{{text, plain}});
            const std::shared_ptr<const PdfEngine::Laid> laid = paragraph.layout(ctx, 480);
            KV_FUZZ_CHECK(std::isfinite(laid->height) && laid->height >= 0);
        }
        return 0;
    }

    // Texts of a line or a paragraph, as the documents hold them.
    text.truncate(64 + 8 * (data[1] % 64));
    KV_FUZZ_CHECK(PdfEngine::boundedText(text) == text);
    const PdfTextStyle bold = PdfTextStyle{}.withBold().withSize(6 + data[1] % 12);
    const qsizetype half = text.size() / 2;
    const PdfEngine::TextNode paragraph(QList<PdfSpan>{{text.left(half), plain}, {text.mid(half), bold}});
    std::vector<PdfEngine::FlowUnit> units;
    paragraph.flow(ctx, width, units);
    for (const PdfEngine::FlowUnit &unit : units)
        KV_FUZZ_CHECK(unit.block && std::isfinite(unit.block->height) && unit.block->height >= 0);
    KV_FUZZ_CHECK(std::isfinite(PdfEngine::TextNode::longestWordWidth(ctx, text, plain)));

    const PdfEngine::TableNode table({{text.left(8)}, {QStringLiteral("Weight"), Qt::AlignRight}},
                                     {{text.left(40), text.right(12)}, {text.left(3)}}, PdfTableStyle{});
    const std::shared_ptr<const PdfEngine::Laid> grid = table.layout(ctx, width + 100);
    KV_FUZZ_CHECK(std::isfinite(grid->height) && grid->height >= 0);
    return 0;
}
