// Space, rules, QR codes and the wrappers that change how a block flows.
#include "platform/pdf/pdf_nodes.h"

#include <QtGui/QPainter>

namespace PdfEngine {

// Children are drawn in the order they were added, so a later one covers an earlier one where they
// overlap. Offsets are relative to the group, so nested groups add up: a group painted at (32,
// 100) draws a child with offset (0, 24) at (32, 124).
void LaidGroup::paint(QPainter &painter, QPointF topLeft) const
{
    for (const auto &[offset, child] : m_children)
        child->paint(painter, topLeft + offset);
}

// Flexible space counts as 0 here because it has no height of its own, only a weight. Content
// without a block also counts as 0.
qreal FlowUnit::height() const
{
    switch (kind) {
    case Kind::content:
        return block ? block->height : 0;
    case Kind::gap:
        return gapHeight;
    case Kind::flex:
        return 0;
    }
    return 0;
}

// Nodes that keep this default cannot be split: the whole layout becomes a single content unit,
// with x at 0 and no keep-with-next mark.
void Node::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    FlowUnit unit;
    unit.block = layout(ctx, width);
    out.push_back(unit);
}

// Gives a 0 by 0 piece for a null node, so callers can use the result without a null check.
std::shared_ptr<const Laid> layoutOrNothing(const Node *node, LayoutContext &ctx, qreal width)
{
    if (!node)
        return std::make_shared<LaidNothing>(0, 0);
    return node->layout(ctx, width);
}

// Space -------------------------------------------------------------------------------

std::shared_ptr<const Laid> GapNode::layout(LayoutContext &, qreal) const
{
    return std::make_shared<LaidNothing>(0, m_size);
}

// Emits a gap unit rather than an empty content block, so the space stays recognisable as space
// when the pages are filled.
void GapNode::flow(LayoutContext &, qreal, std::vector<FlowUnit> &out) const
{
    FlowUnit unit;
    unit.kind = FlowUnit::Kind::gap;
    unit.gapHeight = m_size;
    out.push_back(unit);
}

qreal ExpandedNode::preferredWidth(LayoutContext &ctx) const
{
    return m_child.isNull() ? 0 : m_child.node()->preferredWidth(ctx);
}

std::shared_ptr<const Laid> ExpandedNode::layout(LayoutContext &ctx, qreal width) const
{
    // Without a child the piece still claims the full width, at height 0.
    if (m_child.isNull())
        return std::make_shared<LaidNothing>(width, 0);
    return m_child.node()->layout(ctx, width);
}

void ExpandedNode::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    // With a child the weight plays no part in the flow; the child's own units go out unchanged,
    // so it can still break between pages.
    if (!m_child.isNull()) {
        m_child.node()->flow(ctx, width, out);
        return;
    }
    FlowUnit unit;
    unit.kind = FlowUnit::Kind::flex;
    unit.flexWeight = m_weight;
    out.push_back(unit);
}

// Rules and QR codes ------------------------------------------------------------------

namespace {

class LaidRule final : public Laid
{
public:
    LaidRule(qreal w, qreal thickness, QColor color)
        : m_color(color)
    {
        width = w;
        height = thickness;
    }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        painter.fillRect(QRectF(topLeft, QSizeF(width, height)), m_color);
    }

private:
    QColor m_color;
};

class LaidQr final : public Laid
{
public:
    LaidQr(QrMatrix matrix, qreal size, QColor dark)
        : m_matrix(std::move(matrix))
        , m_dark(dark)
    {
        width = size;
        height = size;
    }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        QrEncoder::paint(painter, QRectF(topLeft, QSizeF(width, height)), m_matrix, m_dark);
    }

private:
    QrMatrix m_matrix;
    QColor m_dark;
};

} // namespace

// The thickness becomes the height of the piece, so a rule takes up exactly that much vertical
// space.
std::shared_ptr<const Laid> RuleNode::layout(LayoutContext &, qreal width) const
{
    return std::make_shared<LaidRule>(width, m_thickness, m_color);
}

// The text is encoded here, during layout, and painting only draws the stored matrix. The side is
// the smaller of the wanted size and the given width: 80 points in a 60 point cell gives a 60
// point square.
std::shared_ptr<const Laid> QrNode::layout(LayoutContext &, qreal width) const
{
    return std::make_shared<LaidQr>(QrEncoder::encode(m_text), qMin(m_size, width), m_dark);
}

// Keep with next ----------------------------------------------------------------------

qreal KeepWithNextNode::preferredWidth(LayoutContext &ctx) const
{
    return m_child.isNull() ? 0 : m_child.node()->preferredWidth(ctx);
}

std::shared_ptr<const Laid> KeepWithNextNode::layout(LayoutContext &ctx, qreal width) const
{
    return layoutOrNothing(m_child.node(), ctx, width);
}

// The child appends to the shared list, so its units are those from the old size onward: with 5
// units present and 3 added, indexes 5, 6 and 7 are marked. The last one is marked too, which ties
// the child to whatever follows it. Positions are kept as indexes because appending may reallocate
// the vector.
void KeepWithNextNode::flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const
{
    if (m_child.isNull())
        return;
    const std::size_t first = out.size();
    m_child.node()->flow(ctx, width, out);
    for (std::size_t i = first; i < out.size(); ++i)
        out[i].keepWithNext = true;
}

} // namespace PdfEngine
