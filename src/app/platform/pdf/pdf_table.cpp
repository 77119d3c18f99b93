// Bordered tables of texts. In the flowing body a table breaks between rows and, unless
// told otherwise, draws its heading row again at the top of every page it continues on.
#include "platform/pdf/pdf_nodes.h"
#include "platform/pdf/pdf_text.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace PdfEngine {

namespace {

// One table row, used for headings and body rows alike. Cells and widths run in parallel, and the
// width of the row is the sum of its column widths.
class LaidTableRow final : public Laid
{
public:
    LaidTableRow(std::vector<std::shared_ptr<const Laid>> cells, QList<qreal> widths, qreal h, const PdfTableStyle &style,
                 bool heading)
        : m_cells(std::move(cells))
        , m_widths(std::move(widths))
        , m_style(style)
        , m_heading(heading)
    {
        height = h;
        for (qreal w : m_widths)
            width += w;
    }

    void paint(QPainter &painter, QPointF topLeft) const override
    {
        // The pen and brush set below would otherwise carry over to whatever is painted next.
        painter.save();
        // Filled before the borders and texts, which would be covered if it came later.
        if (m_heading && m_style.headingBackground.isValid())
            painter.fillRect(QRectF(topLeft, QSizeF(width, height)), m_style.headingBackground);
        const bool bordered = m_style.borderColor.isValid() && m_style.borderWidthPt > 0;
        if (bordered) {
            painter.setPen(QPen(m_style.borderColor, m_style.borderWidthPt));
            painter.setBrush(Qt::NoBrush);
        }
        qreal x = topLeft.x();
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            const qreal w = m_widths[qsizetype(i)];
            // Every cell draws its full rectangle, so neighbours share the line between them: the
            // right edge of one is the left edge of the next. The rectangle uses the row's height,
            // not the cell's, so borders line up beside shorter texts.
            if (bordered)
                painter.drawRect(QRectF(x, topLeft.y(), w, height));
            m_cells[i]->paint(painter, QPointF(x + m_style.paddingPt, topLeft.y() + m_style.paddingPt));
            x += w;
        }
        painter.restore();
    }

private:
    std::vector<std::shared_ptr<const Laid>> m_cells;
    QList<qreal> m_widths;
    PdfTableStyle m_style;
    bool m_heading;
};

// The width of the widest line when the text breaks only at its own newlines. An empty text
// measures 0.
qreal pdfTableTextWidth(const QFontMetricsF &metrics, const QString &text)
{
    qreal widest = 0;
    // Measured as the cell is set: cut to the longest text a document holds.
    for (const QString &line : boundedText(text).split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

// Picks one of four ways to divide the width: by weights, at natural widths, stretched from
// natural widths, or squeezed towards the widest words. Both layout() and flow() take their widths
// from here, so a table has the same columns in either.
QList<qreal> TableNode::columnWidths(LayoutContext &ctx, qreal width) const
{
    const qsizetype count = m_columns.size();
    QList<qreal> widths(count, 0);
    if (count == 0)
        return widths;
    qreal weights = 0;
    bool allWeighted = true;
    for (const PdfTableColumn &column : m_columns) {
        // A single column without a positive weight turns weighting off for the whole table, and
        // the other weights are then ignored.
        weights += qMax<qreal>(0, column.weight);
        allWeighted = allWeighted && column.weight > 0;
    }
    if (allWeighted) {
        // Weights 1 and 3 at a width of 400 give 100 and 300. The sum cannot be 0 here, since
        // every weight is positive.
        for (qsizetype i = 0; i < count; ++i)
            widths[i] = width * m_columns[i].weight / weights;
        return widths;
    }

    // Sized to content: each column's natural width (its widest cell unbroken) and its
    // minimum (its widest word); the table spans the full width.
    const QFontMetricsF bodyMetrics(ctx.font(m_style.body), ctx.device());
    const QFontMetricsF headingMetrics(ctx.font(m_style.heading), ctx.device());
    const qreal pad = 2 * m_style.paddingPt;
    QList<qreal> natural(count, 0);
    QList<qreal> minimum(count, 0);
    // Starting from the headings keeps a column wide enough for its heading even when its cells
    // are shorter or there are no rows.
    for (qsizetype i = 0; i < count; ++i) {
        natural[i] = pdfTableTextWidth(headingMetrics, m_columns[i].heading);
        minimum[i] = TextNode::longestWordWidth(ctx, m_columns[i].heading, m_style.heading);
    }
    for (const QStringList &row : m_rows) {
        for (qsizetype i = 0; i < count && i < row.size(); ++i)
            natural[i] = qMax(natural[i], pdfTableTextWidth(bodyMetrics, row[i]));
    }
    qreal naturalTotal = 0;
    for (qsizetype i = 0; i < count; ++i) {
        natural[i] += pad;
        naturalTotal += natural[i];
    }
    // preferredWidth() passes 0 to ask for the natural widths; there is no space to fit them into.
    if (width <= 0)
        return natural;
    // Spare width is shared in proportion to the natural widths. Natural widths of 100 and 200 in
    // 450 leave 150 over, which gives 150 and 300.
    if (naturalTotal <= width) {
        for (qsizetype i = 0; i < count; ++i)
            widths[i] = natural[i] + (width - naturalTotal) * natural[i] / naturalTotal;
        return widths;
    }
    // The widest words are only needed when the natural widths do not fit.
    for (const QStringList &row : m_rows) {
        for (qsizetype i = 0; i < count && i < row.size(); ++i)
            minimum[i] = qMax(minimum[i], TextNode::longestWordWidth(ctx, row[i], m_style.body));
    }
    qreal minimumTotal = 0;
    qreal slackTotal = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // The padding is added to the widest word and the result capped at the natural width, so
        // the slack below cannot be negative.
        minimum[i] = qMin(minimum[i] + pad, natural[i]);
        minimumTotal += minimum[i];
        slackTotal += natural[i] - minimum[i];
    }
    for (qsizetype i = 0; i < count; ++i) {
        // When even the widest words do not fit, all columns shrink by the same factor: minimums
        // of 100 and 300 in 200 become 50 and 150. The slack test also keeps the other branch from
        // dividing by 0.
        if (minimumTotal >= width || slackTotal <= 0)
            widths[i] = minimum[i] * width / minimumTotal;
        else
            widths[i] = minimum[i] + (width - minimumTotal) * (natural[i] - minimum[i]) / slackTotal;
    }
    return widths;
}

// Lays out each cell as wrapped text inside the column's padding and makes the row as tall as its
// tallest cell plus padding above and below: a tallest text of 24 with padding 6 gives 36.
std::shared_ptr<const Laid> TableNode::layoutRow(LayoutContext &ctx, const QStringList &cells, const QList<qreal> &widths,
                                                 bool heading) const
{
    std::vector<std::shared_ptr<const Laid>> laid;
    qreal height = 0;
    // Runs over the columns, not the cells, so every row has a full set of borders however many
    // texts it was given.
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        PdfTextStyle style = heading ? m_style.heading : m_style.body;
        style.alignment = m_columns[i].alignment;
        const QString text = i < cells.size() ? cells[i] : QString();
        const TextNode node(QList<PdfSpan>{PdfSpan{text, style}});
        // A column narrower than its padding would give a negative text width, hence the floor of
        // 0.
        const qreal inner = qMax<qreal>(0, widths[i] - 2 * m_style.paddingPt);
        laid.push_back(node.layout(ctx, inner));
        height = qMax(height, laid.back()->height);
    }
    return std::make_shared<LaidTableRow>(std::move(laid), widths, height + 2 * m_style.paddingPt, m_style, heading);
}

qreal TableNode::preferredWidth(LayoutContext &ctx) const
{
    qreal total = 0;
    for (qreal w : columnWidths(ctx, 0))
        total += w;
    return total;
}

// Stacks the heading and all rows into one piece that cannot break. The heading appears once here;
// repeating it depends on the units from flow().
std::shared_ptr<const Laid> TableNode::layout(LayoutContext &ctx, qreal width) const
{
    const QList<qreal> widths = columnWidths(ctx, width);
    QStringList headings;
    for (const PdfTableColumn &column : m_columns)
        headings.append(column.heading);
    auto group = std::make_shared<LaidGroup>();
    std::shared_ptr<const Laid> heading = layoutRow(ctx, headings, widths, true);
    group->add(QPointF(0, 0), heading);
    qreal y = heading->height;
    for (const QStringList &row : m_rows) {
        std::shared_ptr<const Laid> laid = layoutRow(ctx, row, widths, false);
        group->add(QPointF(0, y), laid);
        y += laid->height;
    }
    group->width = width;
    group->height = y;
    return group;
}

// The widths are computed once for the whole table, so columns stay aligned across page breaks.
// The heading goes out first, followed by one unit per row.
void TableNode::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    const QList<qreal> widths = columnWidths(ctx, width);
    QStringList headings;
    for (const PdfTableColumn &column : m_columns)
        headings.append(column.heading);
    std::shared_ptr<const Laid> heading = layoutRow(ctx, headings, widths, true);
    FlowUnit head;
    head.block = heading;
    // Keeps the heading from standing alone at the foot of a page; a table without rows has
    // nothing to hold it to.
    head.keepWithNext = !m_rows.isEmpty();
    head.isTableHeading = true;
    head.table = this;
    out.push_back(head);
    for (const QStringList &row : m_rows) {
        FlowUnit unit;
        unit.block = layoutRow(ctx, row, widths, false);
        if (m_style.repeatHeading) {
            // The node's address identifies the table a row belongs to. All rows share the one
            // laid heading, so drawing it again on a later page needs no new layout.
            unit.table = this;
            unit.tableHeading = heading;
        }
        out.push_back(unit);
    }
}

} // namespace PdfEngine
