// Columns, rows, boxes and wrapped cards.
#include "platform/pdf/pdf_nodes.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace PdfEngine {

// Columns ----------------------------------------------------------------------------

qreal ColumnNode::offsetFor(qreal available, qreal used) const
{
    // Free space is held at zero or more, so a child wider than the column starts at the left
    // edge. With 200 available and 150 used, a centred child starts at 25 and a right-aligned one
    // at 50.
    const qreal free = qMax<qreal>(0, available - used);
    if (m_alignment & Qt::AlignHCenter)
        return free / 2;
    if (m_alignment & Qt::AlignRight)
        return free;
    return 0;
}

qreal ColumnNode::preferredWidth(LayoutContext &ctx) const
{
    qreal widest = 0;
    for (const PdfBlock &child : m_children) {
        // A gap is vertical space in a column, so it must not count as width.
        if (!child.isNull() && child.node()->gapSize() < 0)
            widest = qMax(widest, child.node()->preferredWidth(ctx));
    }
    return widest;
}

std::shared_ptr<const Laid> ColumnNode::layout(LayoutContext &ctx, qreal width) const
{
    auto group = std::make_shared<LaidGroup>();
    qreal y = 0;
    for (const PdfBlock &child : m_children) {
        if (child.isNull())
            continue;
        if (child.node()->gapSize() >= 0) {
            y += child.node()->gapSize();
            continue;
        }
        std::shared_ptr<const Laid> laid = child.node()->layout(ctx, width);
        group->add(QPointF(offsetFor(width, laid->width), y), laid);
        y += laid->height;
    }
    group->width = width;
    group->height = y;
    return group;
}

void ColumnNode::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    for (const PdfBlock &child : m_children) {
        if (child.isNull())
            continue;
        const std::size_t first = out.size();
        child.node()->flow(ctx, width, out);
        for (std::size_t i = first; i < out.size(); ++i) {
            FlowUnit &unit = out[i];
            // A nested column has already set x on its units and marked them, and the outer column
            // must not overwrite that: without the flag, a right-aligned column inside the
            // left-aligned body would fall back to x 0. Other kinds are skipped because the offset
            // is read from the unit's block.
            if (unit.kind == FlowUnit::Kind::content && !unit.aligned) {
                unit.x = offsetFor(width, unit.block->width);
                unit.aligned = true;
            }
        }
    }
}

// Rows -------------------------------------------------------------------------------

qreal RowNode::preferredWidth(LayoutContext &ctx) const
{
    qreal total = 0;
    int count = 0;
    for (const PdfBlock &cell : m_cells) {
        if (cell.isNull())
            continue;
        total += cell.node()->preferredWidth(ctx);
        ++count;
    }
    return total + m_spacing * qMax(0, count - 1);
}

std::shared_ptr<const Laid> RowNode::layout(LayoutContext &ctx, qreal width) const
{
    QList<const Node *> cells;
    for (const PdfBlock &cell : m_cells) {
        if (!cell.isNull())
            cells.append(cell.node());
    }
    QList<qreal> widths(cells.size(), 0);
    qreal fixedTotal = 0;
    qreal gapTotal = 0;
    qreal weightTotal = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const Node *cell = cells[i];
        if (cell->flexWeight() > 0) {
            weightTotal += cell->flexWeight();
        } else if (cell->gapSize() >= 0) {
            widths[i] = cell->gapSize();
            gapTotal += widths[i];
        } else {
            widths[i] = cell->preferredWidth(ctx);
            fixedTotal += widths[i];
        }
    }
    // Spacing stands between cells of every kind, gaps included. At width 200 and spacing 10, a
    // gap of 20, a cell of 60 and two flexible cells leave 200 - 30 - 20 - 60 = 90 free; weights 1
    // and 3 turn that into 22.5 and 67.5.
    const qreal spacing = m_spacing * qMax<qsizetype>(0, cells.size() - 1);
    qreal free = width - spacing - gapTotal - fixedTotal;
    // Spacing and gaps keep their size, and flexible cells end up with 0. Two cells wanting 90 and
    // 60 at width 100 and spacing 10 have 90 to share, a scale of 0.6, and get 54 and 36.
    if (free < 0 && fixedTotal > 0) {
        // Too wide: the cells of their own width give up width in proportion (texts wrap).
        const qreal scale = qMax<qreal>(0, width - spacing - gapTotal) / fixedTotal;
        for (int i = 0; i < cells.size(); ++i) {
            if (cells[i]->flexWeight() <= 0 && cells[i]->gapSize() < 0)
                widths[i] *= qMin<qreal>(1, scale);
        }
        free = 0;
    }
    for (int i = 0; i < cells.size(); ++i) {
        if (cells[i]->flexWeight() > 0)
            widths[i] = qMax<qreal>(0, free) * cells[i]->flexWeight() / weightTotal;
    }

    // Entries of gap cells stay null, and the placing loop paints nothing for them. All cells are
    // laid out before the first is placed because centring and bottom alignment need the height of
    // the tallest.
    std::vector<std::shared_ptr<const Laid>> laid(std::size_t(cells.size()));
    qreal height = 0;
    for (int i = 0; i < cells.size(); ++i) {
        if (cells[i]->gapSize() >= 0)
            continue;
        laid[std::size_t(i)] = cells[i]->layout(ctx, widths[i]);
        height = qMax(height, laid[std::size_t(i)]->height);
    }
    auto group = std::make_shared<LaidGroup>();
    qreal x = 0;
    for (int i = 0; i < cells.size(); ++i) {
        if (const auto &cell = laid[std::size_t(i)]) {
            qreal y = 0;
            if (m_vertical & Qt::AlignVCenter)
                y = (height - cell->height) / 2;
            else if (m_vertical & Qt::AlignBottom)
                y = height - cell->height;
            group->add(QPointF(x, y), cell);
        }
        // Gap cells advance x too and have spacing on both sides: a gap of 20 in a row spaced by
        // 10 parts its neighbours by 40.
        x += widths[i] + m_spacing;
    }
    group->width = width;
    group->height = height;
    return group;
}

// Boxes ------------------------------------------------------------------------------

namespace {

class LaidBox final : public Laid
{
public:
    LaidBox(const PdfBoxStyle &style, std::shared_ptr<const Laid> child, qreal w, qreal h)
        : m_style(style)
        , m_child(std::move(child))
    {
        width = w;
        height = h;
    }

    void paint(QPainter &painter, QPointF topLeft) const override
    {
        const bool bordered = m_style.borderColor.isValid() && m_style.borderWidthPt > 0;
        // A pen paints half its width on each side of the path, so the outline moves in by that
        // half to keep the border within the box; a 2 pt border moves it by 1.
        const qreal inset = bordered ? m_style.borderWidthPt / 2 : 0;
        const QRectF outline = QRectF(topLeft, QSizeF(width, height)).adjusted(inset, inset, -inset, -inset);
        QPainterPath path;
        if (m_style.radiusPt > 0)
            path.addRoundedRect(outline, m_style.radiusPt, m_style.radiusPt);
        else
            path.addRect(outline);
        painter.save();
        if (m_style.background.isValid())
            painter.fillPath(path, m_style.background);
        if (bordered) {
            painter.setPen(QPen(m_style.borderColor, m_style.borderWidthPt));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
        painter.restore();
        // Only the padding moves the child; the border adds nothing to the box's size, so its
        // width comes out of the padding.
        m_child->paint(painter, topLeft + QPointF(m_style.paddingPt.left(), m_style.paddingPt.top()));
    }

private:
    PdfBoxStyle m_style;
    std::shared_ptr<const Laid> m_child;
};

} // namespace

qreal BoxNode::preferredWidth(LayoutContext &ctx) const
{
    if (m_style.fixedWidthPt > 0)
        return m_style.fixedWidthPt;
    const qreal child = m_child.isNull() ? 0 : m_child.node()->preferredWidth(ctx);
    return child + m_style.paddingPt.left() + m_style.paddingPt.right();
}

std::shared_ptr<const Laid> BoxNode::layout(LayoutContext &ctx, qreal width) const
{
    // A fixed width includes the padding and gives way to a narrower place: 120 fixed in a width
    // of 100 gives 100, and padding of 8 on each side leaves the child 84.
    const qreal w = m_style.fixedWidthPt > 0 ? qMin(m_style.fixedWidthPt, width) : width;
    const qreal inner = qMax<qreal>(0, w - m_style.paddingPt.left() - m_style.paddingPt.right());
    std::shared_ptr<const Laid> child = layoutOrNothing(m_child.node(), ctx, inner);
    const qreal h = child->height + m_style.paddingPt.top() + m_style.paddingPt.bottom();
    return std::make_shared<LaidBox>(m_style, std::move(child), w, h);
}

// Wrapped cards ----------------------------------------------------------------------

namespace {

// The items laid out in lines of at most `width`.
std::vector<std::shared_ptr<LaidGroup>> pdfWrapLines(const QList<PdfBlock> &items, LayoutContext &ctx, qreal width,
                                                      qreal spacing)
{
    std::vector<std::shared_ptr<LaidGroup>> lines;
    std::shared_ptr<LaidGroup> line;
    qreal x = 0;
    for (const PdfBlock &item : items) {
        if (item.isNull())
            continue;
        const qreal w = qMin(item.node()->preferredWidth(ctx), width);
        // x already includes the spacing after the previous item. At width 200 and spacing 10,
        // cards of 60 start at 0, 70 and 140, and the third ends exactly at 200; a fourth would
        // start at 210 and opens a new line. The 0.01 keeps rounding from pushing out a card that
        // just fits.
        if (line && x > 0 && x + w > width + 0.01) {
            line->width = width;
            lines.push_back(line);
            line.reset();
        }
        if (!line) {
            line = std::make_shared<LaidGroup>();
            x = 0;
        }
        std::shared_ptr<const Laid> laid = item.node()->layout(ctx, w);
        line->add(QPointF(x, 0), laid);
        line->height = qMax(line->height, laid->height);
        x += w + spacing;
    }
    if (line) {
        line->width = width;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

qreal WrapNode::preferredWidth(LayoutContext &ctx) const
{
    qreal total = 0;
    int count = 0;
    for (const PdfBlock &item : m_items) {
        if (item.isNull())
            continue;
        total += item.node()->preferredWidth(ctx);
        ++count;
    }
    return total + m_spacing * qMax(0, count - 1);
}

std::shared_ptr<const Laid> WrapNode::layout(LayoutContext &ctx, qreal width) const
{
    auto group = std::make_shared<LaidGroup>();
    qreal y = 0;
    bool first = true;
    for (const auto &line : pdfWrapLines(m_items, ctx, width, m_spacing)) {
        if (!first)
            y += m_lineSpacing;
        first = false;
        group->add(QPointF(0, y), line);
        y += line->height;
    }
    group->width = width;
    group->height = y;
    return group;
}

// Each line becomes a unit of its own so that a page can end between lines, and the line spacing
// goes out as a gap, which pagination drops at the top of a page. layout() also takes its lines
// from pdfWrapLines(), so both break the items alike for the same width.
void WrapNode::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    bool first = true;
    for (const auto &line : pdfWrapLines(m_items, ctx, width, m_spacing)) {
        if (!first) {
            FlowUnit gap;
            gap.kind = FlowUnit::Kind::gap;
            gap.gapHeight = m_lineSpacing;
            out.push_back(gap);
        }
        first = false;
        FlowUnit unit;
        unit.block = line;
        out.push_back(unit);
    }
}

} // namespace PdfEngine
