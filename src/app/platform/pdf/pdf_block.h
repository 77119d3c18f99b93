#pragma once

#include "platform/pdf/pdf_style.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace PdfEngine {
class Node;
}

// One piece of a PDF document's content: text, space, a rule, a box, a row, a table, a QR
// code… Blocks are immutable values that share their content, so a document's
// description can be built on the UI thread and laid out on a worker thread.
class PdfBlock
{
public:
    PdfBlock() = default;
    explicit PdfBlock(std::shared_ptr<const PdfEngine::Node> node)
        : m_node(std::move(node))
    {
    }

    bool isNull() const { return !m_node; }
    const PdfEngine::Node *node() const { return m_node.get(); }

private:
    std::shared_ptr<const PdfEngine::Node> m_node;
};

// A run of text with its own style inside one paragraph.
struct PdfSpan
{
    QString text;
    PdfTextStyle style;
};

// The building blocks. Inside a column (and the document body, which is one) blocks
// stand one under the other; inside a row they stand side by side. The body flows over
// as many pages as it needs: paragraphs break between lines, tables between rows
// (repeating their heading row), wrapped cards between lines of cards, columns between
// their children; every other block moves whole to the next page when it does not fit.
namespace Pdf {

// A paragraph, wrapped to the width it is given; "\n" starts a new line.
PdfBlock text(const QString &text, const PdfTextStyle &style = {});
// A paragraph of differently styled runs; the alignment of the first run applies.
PdfBlock spans(const QList<PdfSpan> &spans);
// Fixed vertical space (in a row: horizontal space). Dropped at the top of a page.
PdfBlock gap(qreal pt);
// Flexible space. In a column it takes the page's free height (shared with the page's
// other flexible spaces), so what follows it stands at the foot of the page; in a row it
// takes the free width.
PdfBlock flex(qreal weight = 1);
// A block that takes a share of a row's free width instead of its own width.
PdfBlock expanded(const PdfBlock &block, qreal weight = 1);
// A horizontal line across the width.
PdfBlock rule(qreal thicknessPt, const QColor &color);
// A QR code (vector modules, level L) `sizePt` square; an empty text gives a code
// without content.
PdfBlock qr(const QString &text, qreal sizePt, const QColor &dark = Qt::black);
PdfBlock column(const QList<PdfBlock> &children, Qt::Alignment alignment = Qt::AlignLeft);
// Side by side, `spacingPt` apart; cells are aligned on the row's top, centre or bottom.
PdfBlock row(const QList<PdfBlock> &cells, qreal spacingPt = 0, Qt::Alignment vertical = Qt::AlignTop);
PdfBlock box(const PdfBlock &child, const PdfBoxStyle &style);
// A bordered table of texts; rows shorter than the columns are padded with empty cells.
PdfBlock table(const QList<PdfTableColumn> &columns, const QList<QStringList> &rows, const PdfTableStyle &style = {});
// One bulleted paragraph per item, `itemGapPt` apart.
PdfBlock bullets(const QStringList &items, const PdfTextStyle &style = {}, qreal itemGapPt = 2,
                 const QString &bullet = QStringLiteral("•"));
// Blocks of their own width laid left to right and wrapped onto further lines (cards).
PdfBlock wrap(const QList<PdfBlock> &items, qreal spacingPt, qreal lineSpacingPt);
// Keeps the block on the page of what follows it (a heading over its table).
PdfBlock keepWithNext(const PdfBlock &block);

} // namespace Pdf
