/*
 * Declares the nodes that a tree of PDF blocks is built from: space, rules, QR codes, wrappers,
 * columns, rows, boxes, wraps and tables. A node reports the width it would take unconstrained,
 * and layout() turns it into a Laid piece for the width it is given, which is painted later. In
 * the flowing body flow() appends units to a list shared by the whole call chain. Nodes that do
 * not override flow(), such as rows and boxes, go out as one unit and are therefore placed on a
 * page whole. The methods are const, so measuring and laying out leave the tree's own fields
 * unchanged.
 */
#pragma once

#include "platform/pdf/pdf_block.h"
#include "platform/pdf/pdf_node.h"
#include "platform/qr/qr_encoder.h"

namespace PdfEngine {

// One size serves both directions: the width reported to a row and the height of the laid piece or
// gap unit. It has to be zero or more, because a negative gapSize() means that a node is not a
// gap.
class GapNode final : public Node
{
public:
    explicit GapNode(qreal size) : m_size(size) {}
    qreal preferredWidth(LayoutContext &) const override { return m_size; }
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;
    qreal gapSize() const override { return m_size; }

private:
    qreal m_size;
};

// Flexible space (no child) or a row cell that takes a share of the free width.
class ExpandedNode final : public Node
{
public:
    ExpandedNode(PdfBlock child, qreal weight) : m_child(std::move(child)), m_weight(weight) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;
    qreal flexWeight() const override { return m_weight; }

private:
    // Null for pure flexible space: the preferred width is then 0, and flow() emits a flex unit
    // carrying the weight instead of content.
    PdfBlock m_child;
    qreal m_weight;
};

// Has no natural width, so it reports 0 as preferred and spans whatever width layout() is given.
class RuleNode final : public Node
{
public:
    RuleNode(qreal thickness, QColor color) : m_thickness(thickness), m_color(color) {}
    qreal preferredWidth(LayoutContext &) const override { return 0; }
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;

private:
    qreal m_thickness;
    QColor m_color;
};

// A square that asks for m_size and shrinks when the given width is smaller; it does not grow
// beyond m_size.
class QrNode final : public Node
{
public:
    QrNode(QString text, qreal size, QColor dark) : m_text(std::move(text)), m_size(size), m_dark(dark) {}
    qreal preferredWidth(LayoutContext &) const override { return m_size; }
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;

private:
    QString m_text;
    qreal m_size;
    QColor m_dark;
};

// Measuring and layout pass straight through to the child. Only flow() differs, by marking the
// units that the child appends.
class KeepWithNextNode final : public Node
{
public:
    explicit KeepWithNextNode(PdfBlock child) : m_child(std::move(child)) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;

private:
    PdfBlock m_child;
};

class ColumnNode final : public Node
{
public:
    ColumnNode(QList<PdfBlock> children, Qt::Alignment alignment)
        : m_children(std::move(children)), m_alignment(alignment) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;

private:
    qreal offsetFor(qreal available, qreal used) const;

    QList<PdfBlock> m_children;
    Qt::Alignment m_alignment;
};

// Inherits the one-unit flow() of Node, so a row in the body is not divided between two pages.
class RowNode final : public Node
{
public:
    RowNode(QList<PdfBlock> cells, qreal spacing, Qt::Alignment vertical)
        : m_cells(std::move(cells)), m_spacing(spacing), m_vertical(vertical) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;

private:
    QList<PdfBlock> m_cells;
    qreal m_spacing;
    Qt::Alignment m_vertical;
};

class BoxNode final : public Node
{
public:
    BoxNode(PdfBlock child, PdfBoxStyle style) : m_child(std::move(child)), m_style(std::move(style)) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;

private:
    PdfBlock m_child;
    PdfBoxStyle m_style;
};

class WrapNode final : public Node
{
public:
    WrapNode(QList<PdfBlock> items, qreal spacing, qreal lineSpacing)
        : m_items(std::move(items)), m_spacing(spacing), m_lineSpacing(lineSpacing) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;

private:
    QList<PdfBlock> m_items;
    qreal m_spacing;
    qreal m_lineSpacing;
};

// Heading texts come from the columns, not from m_rows. A row may be shorter or longer than the
// column list: missing cells are set as empty text and surplus ones are ignored.
class TableNode final : public Node
{
public:
    TableNode(QList<PdfTableColumn> columns, QList<QStringList> rows, PdfTableStyle style)
        : m_columns(std::move(columns)), m_rows(std::move(rows)), m_style(std::move(style)) {}
    qreal preferredWidth(LayoutContext &ctx) const override;
    std::shared_ptr<const Laid> layout(LayoutContext &ctx, qreal width) const override;
    void flow(LayoutContext &ctx, qreal width, std::vector<FlowUnit> &out) const override;

    // Column widths for `width`: content-sized unless every column has a weight.
    QList<qreal> columnWidths(LayoutContext &ctx, qreal width) const;

private:
    // Expects one width per column, in column order, as columnWidths() returns them; the heading
    // flag selects the text style and the background.
    std::shared_ptr<const Laid> layoutRow(LayoutContext &ctx, const QStringList &cells, const QList<qreal> &widths,
                                          bool heading) const;

    QList<PdfTableColumn> m_columns;
    QList<QStringList> m_rows;
    PdfTableStyle m_style;
};

} // namespace PdfEngine
