// Paragraphs: runs of styled text wrapped to a width with QTextLayout. In the flowing
// body a paragraph splits between its lines.
#include "platform/pdf/pdf_text.h"

#include "platform/pdf/pdf_fonts.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

namespace PdfEngine {

QFont LayoutContext::font(const PdfTextStyle &style) const
{
    return PdfFonts::font(style);
}

namespace {

// Some lines of one laid paragraph.
class LaidTextLines final : public Laid
{
public:
    // The layout is shared, not copied: flow() makes one block per line over the same layout,
    // which lives until the last of those blocks is dropped. `first` and `last` are both included
    // and must be lines that exist.
    LaidTextLines(std::shared_ptr<QTextLayout> layout, int first, int last, qreal w)
        : m_layout(std::move(layout))
        , m_first(first)
        , m_last(last)
    {
        width = w;
        const QTextLine top = m_layout->lineAt(first);
        const QTextLine bottom = m_layout->lineAt(last);
        m_top = top.y();
        height = bottom.y() + bottom.height() - m_top;
    }

    void paint(QPainter &painter, QPointF topLeft) const override
    {
        const QPointF origin = topLeft - QPointF(0, m_top);
        for (int i = m_first; i <= m_last; ++i)
            m_layout->lineAt(i).draw(&painter, origin);
    }

private:
    std::shared_ptr<QTextLayout> m_layout;
    int m_first;
    int m_last;
    qreal m_top = 0;
};

} // namespace

QString boundedText(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // One place goes to the ellipsis: "abcdefg" cut to 5 gives "abcd…". A limit of 0 still gives
    // the ellipsis alone.
    qsizetype keep = qMax<qsizetype>(0, maxChars - 1);
    // A high surrogate kept last would have lost its other half, so it goes too and the result is
    // one shorter than the limit.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

qsizetype scriptChangeCut(QStringView text)
{
    qsizetype changes = 0;
    bool seen = false;
    QChar::Script last = QChar::Script_Unknown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        // For a surrogate pair this stays on its first half, so the returned index never points
        // into the middle of a character.
        const qsizetype at = i;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        const QChar::Script script = QChar::script(code);
        // `last` is left alone here, so Latin, a digit and Latin again count as no change.
        if (script == QChar::Script_Common || script == QChar::Script_Inherited)
            continue;
        // The first script found is no change in itself; `seen` keeps it from being counted
        // against Script_Unknown.
        if (seen && script != last && ++changes > kMaxScriptChanges)
            return at;
        seen = true;
        last = script;
    }
    return -1;
}

TextNode::TextNode(QList<PdfSpan> spans)
    : m_spans(std::move(spans))
{
    // The runs together hold at most kMaxTextChars, and at most kMaxScriptChanges changes of
    // script: the run that reaches a limit is cut and those after it go.
    qsizetype room = kMaxTextChars;
    {
        // The runs are joined first because a change of script can fall on the border between two
        // of them.
        QString all;
        for (const PdfSpan &span : m_spans)
            all += span.text;
        const qsizetype cut = scriptChangeCut(all);
        // `cut` characters stand before the index found, and the one added is the place of the
        // ellipsis: a cut at 10 gives room 11, so boundedText() keeps 10 and adds "…".
        if (cut >= 0)
            room = qMin(room, cut + 1);
    }
    for (qsizetype i = 0; i < m_spans.size(); ++i) {
        PdfSpan &span = m_spans[i];
        // A run that fills the room exactly passes only as the last one; otherwise the text after
        // it would vanish without an ellipsis. With room 5, "abc" leaves 2 and "defg" becomes
        // "d…".
        if (span.text.size() < room || (span.text.size() == room && i + 1 == m_spans.size())) {
            room -= span.text.size();
            continue;
        }
        // The extra character makes the run longer than the room even when it just filled it, so
        // boundedText() is sure to cut and to end it in "…".
        span.text = boundedText(span.text + QChar(0x2026), room);
        m_spans.resize(i + 1);
        break;
    }
    for (const PdfSpan &span : m_spans)
        m_text += span.text;
    // QTextLayout breaks lines at a line separator, not at '\n'. One character replaces one, so
    // the run lengths in m_spans still match offsets in m_text.
    m_text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

std::shared_ptr<QTextLayout> TextNode::buildLayout(LayoutContext &ctx, qreal width, bool wrap) const
{
    // The first run decides the alignment of the whole paragraph; the alignment of later runs is
    // not read.
    const PdfTextStyle first = m_spans.isEmpty() ? PdfTextStyle{} : m_spans.first().style;
    auto layout = std::make_shared<QTextLayout>(m_text, ctx.font(first), ctx.device());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(first.alignment);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const PdfSpan &span : m_spans) {
        QTextLayout::FormatRange range;
        // Ranges count UTF-16 units of m_text, so the runs must stay in order and together cover
        // exactly that text.
        range.start = start;
        range.length = int(span.text.size());
        range.format.setFont(ctx.font(span.style));
        range.format.setForeground(span.style.color);
        formats.append(range);
        start += range.length;
    }
    layout->setFormats(formats);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        // Each line starts where the one before ended, so its width has to be set before the next
        // is created.
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? width : 1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal TextNode::preferredWidth(LayoutContext &ctx) const
{
    if (m_text.isEmpty())
        return 0;
    // Without wrapping the width passed is ignored, and just line separators end a line; the
    // widest of those lines is the answer.
    const std::shared_ptr<QTextLayout> layout = buildLayout(ctx, 0, false);
    qreal widest = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        widest = qMax(widest, layout->lineAt(i).naturalTextWidth());
    return widest;
}

std::shared_ptr<const Laid> TextNode::layout(LayoutContext &ctx, qreal width) const
{
    const std::shared_ptr<QTextLayout> layout = buildLayout(ctx, width, true);
    // LaidTextLines needs at least one line: its last index would be -1 here.
    if (layout->lineCount() == 0)
        return std::make_shared<LaidNothing>(width, 0);
    return std::make_shared<LaidTextLines>(layout, 0, layout->lineCount() - 1, width);
}

void TextNode::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    const std::shared_ptr<QTextLayout> layout = buildLayout(ctx, width, true);
    for (int i = 0; i < layout->lineCount(); ++i) {
        FlowUnit unit;
        unit.block = std::make_shared<LaidTextLines>(layout, i, i, width);
        out.push_back(unit);
    }
}

qreal TextNode::longestWordWidth(LayoutContext &ctx, const QString &text, const PdfTextStyle &style)
{
    const QFontMetricsF metrics(ctx.font(style), ctx.device());
    qreal widest = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The text is bounded as a paragraph's is, which also limits the time spent measuring it.
    for (const QString &word : boundedText(text).split(blanks, Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    return widest;
}

} // namespace PdfEngine
