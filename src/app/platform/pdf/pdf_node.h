#pragma once

// The layout engine behind PdfBlock: nodes measure themselves for a width, lay out into
// drawable pieces and, in the flowing body, split into the units the pages are filled
// with. Used by the blocks and the document only.
#include "platform/pdf/pdf_style.h"

#include <QtCore/QPointF>
#include <QtGui/QFont>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace PdfEngine {

// What measuring needs: the device whose metrics the layout uses (the PDF writer).
class LayoutContext
{
public:
    explicit LayoutContext(QPaintDevice *device)
        : m_device(device)
    {
    }
    QPaintDevice *device() const { return m_device; }
    QFont font(const PdfTextStyle &style) const;

private:
    QPaintDevice *m_device;
};

// A block laid out at one width: its size and how it is drawn from its top left corner.
class Laid
{
public:
    virtual ~Laid() = default;
    virtual void paint(QPainter &painter, QPointF topLeft) const = 0;

    qreal width = 0;
    qreal height = 0;
};

// Nothing to draw (empty blocks, space).
class LaidNothing final : public Laid
{
public:
    LaidNothing(qreal w, qreal h)
    {
        width = w;
        height = h;
    }
    void paint(QPainter &, QPointF) const override {}
};

// Laid children at offsets from the composite's corner.
class LaidGroup final : public Laid
{
public:
    void add(QPointF offset, std::shared_ptr<const Laid> child) { m_children.emplace_back(offset, std::move(child)); }
    void paint(QPainter &painter, QPointF topLeft) const override;

private:
    std::vector<std::pair<QPointF, std::shared_ptr<const Laid>>> m_children;
};

// One piece of the flowing body, placed on a page as a whole.
struct FlowUnit
{
    enum class Kind { content, gap, flex };

    Kind kind = Kind::content;
    std::shared_ptr<const Laid> block;  // content
    qreal gapHeight = 0;                // gap
    qreal flexWeight = 0;               // flex
    qreal x = 0;
    bool aligned = false;               // x was set by the innermost column
    bool keepWithNext = false;
    // Rows of a table whose heading repeats: the table and its laid heading row.
    const void *table = nullptr;
    std::shared_ptr<const Laid> tableHeading;
    bool isTableHeading = false;

    qreal height() const;
};

class Node
{
public:
    virtual ~Node() = default;

    // The width the block takes when nothing constrains it (a row's fixed cells).
    virtual qreal preferredWidth(LayoutContext &ctx) const = 0;
    // The block laid out within `width`; its laid width may be smaller (a QR code).
    virtual std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const = 0;
    // The block as units of the flowing body; by default one unit of its layout.
    virtual void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const;

    // A cell that shares a row's free width by this weight (0: its own width).
    virtual qreal flexWeight() const { return 0; }
    // Fixed space: its size (height in a column, width in a row), else a negative value.
    virtual qreal gapSize() const { return -1; }
};

// The laid node or nothing for an empty block.
std::shared_ptr<const Laid> layoutOrNothing(const Node *node, LayoutContext &ctx, qreal width);

} // namespace PdfEngine
