/*
 * Builds the node behind each kind of PdfBlock and wraps it in a shared pointer, so copies of a
 * block share one node. Nothing is measured or painted here; that happens later, when the nodes
 * are given a layout context. bullets() is put together from the other builders, so a change to
 * gap(), row(), expanded() or column() also changes lists.
 */
#include "platform/pdf/pdf_block.h"

#include "platform/pdf/pdf_nodes.h"
#include "platform/pdf/pdf_text.h"

namespace Pdf {

PdfBlock text(const QString &text, const PdfTextStyle &style)
{
    return spans({PdfSpan{text, style}});
}

PdfBlock spans(const QList<PdfSpan> &spans)
{
    return PdfBlock(std::make_shared<PdfEngine::TextNode>(spans));
}

PdfBlock gap(qreal pt)
{
    // Negative sizes become 0 because the containers read a gapSize() below zero as "not a gap".
    return PdfBlock(std::make_shared<PdfEngine::GapNode>(qMax<qreal>(0, pt)));
}

PdfBlock flex(qreal weight)
{
    // The floor keeps the weight positive: a row treats a cell as flexible only above 0.
    return PdfBlock(std::make_shared<PdfEngine::ExpandedNode>(PdfBlock(), qMax<qreal>(0.0001, weight)));
}

PdfBlock expanded(const PdfBlock &block, qreal weight)
{
    return PdfBlock(std::make_shared<PdfEngine::ExpandedNode>(block, qMax<qreal>(0.0001, weight)));
}

PdfBlock rule(qreal thicknessPt, const QColor &color)
{
    return PdfBlock(std::make_shared<PdfEngine::RuleNode>(thicknessPt, color));
}

PdfBlock qr(const QString &text, qreal sizePt, const QColor &dark)
{
    return PdfBlock(std::make_shared<PdfEngine::QrNode>(text, sizePt, dark));
}

PdfBlock column(const QList<PdfBlock> &children, Qt::Alignment alignment)
{
    return PdfBlock(std::make_shared<PdfEngine::ColumnNode>(children, alignment));
}

PdfBlock row(const QList<PdfBlock> &cells, qreal spacingPt, Qt::Alignment vertical)
{
    return PdfBlock(std::make_shared<PdfEngine::RowNode>(cells, spacingPt, vertical));
}

PdfBlock box(const PdfBlock &child, const PdfBoxStyle &style)
{
    return PdfBlock(std::make_shared<PdfEngine::BoxNode>(child, style));
}

PdfBlock table(const QList<PdfTableColumn> &columns, const QList<QStringList> &rows, const PdfTableStyle &style)
{
    return PdfBlock(std::make_shared<PdfEngine::TableNode>(columns, rows, style));
}

PdfBlock bullets(const QStringList &items, const PdfTextStyle &style, qreal itemGapPt, const QString &bullet)
{
    QList<PdfBlock> children;
    for (const QString &item : items) {
        if (!children.isEmpty())
            children.append(gap(itemGapPt));
        // The expanded text takes the width left beside the bullet, so its further lines do not
        // run under it. At 10 pt the two stand 6 pt apart.
        children.append(row({text(bullet, style), expanded(text(item, style))}, style.sizePt * 0.6));
    }
    return column(children);
}

PdfBlock wrap(const QList<PdfBlock> &items, qreal spacingPt, qreal lineSpacingPt)
{
    return PdfBlock(std::make_shared<PdfEngine::WrapNode>(items, spacingPt, lineSpacingPt));
}

PdfBlock keepWithNext(const PdfBlock &block)
{
    return PdfBlock(std::make_shared<PdfEngine::KeepWithNextNode>(block));
}

} // namespace Pdf
