#include "screens/exporter/exporter_card_grid_view.h"

#include <QtGui/QWheelEvent>

#include <cmath>

CardGridListView::CardGridListView(int minCardWidth, int spacing, bool relayoutOnDataChange, QWidget *parent)
    : QListView(parent), m_minCardWidth(minCardWidth), m_spacing(spacing), m_relayoutOnDataChange(relayoutOnDataChange)
{
}

QRect CardGridListView::cardRect(const QModelIndex &index) const
{
    return cardInCell(visualRect(index));
}

void CardGridListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    // The height follows the number of rows (and the texts, when they set the heights).
    ExporterResponsiveLayout::relayoutOnRowChanges(model, this, [this] { relayoutCards(); }, m_relayoutOnDataChange);
    relayoutCards();
}

QSize CardGridListView::sizeHint() const
{
    return {m_minCardWidth, contentHeight()};
}

QSize CardGridListView::minimumSizeHint() const
{
    return {0, contentHeight()};
}

void CardGridListView::wheelEvent(QWheelEvent *event)
{
    // The page around the grid scrolls.
    event->ignore();
}

ExporterCardGridView::ExporterCardGridView(int cardHeight, int minCardWidth, int spacing, QWidget *parent)
    : CardGridListView(minCardWidth, spacing, false, parent), m_cardHeight(cardHeight)
{
    setObjectName(QStringLiteral("exporterCardGridView"));
    ExporterResponsiveLayout::prepareCardList(this);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QListView#exporterCardGridView { background: transparent; border: none; }"));
    relayoutCards();
}

void ExporterCardGridView::relayoutCards()
{
    const int width = qMax(1, viewport()->width());
    m_rule = ExporterCardGridRule::compute(width, m_minCardWidth, m_spacing);
    // Cells of width W / C; the card inside each is placed by cardInCell so the cards are
    // (W − (C − 1) S) / C wide, S apart, flush with both edges.
    // (A pixel is kept back: the list wraps a row whose cells would end exactly at the edge.)
    const int cellWidth = qMax(1, int(std::floor(double(width - 1) / m_rule.columns)));
    setGridSize(QSize(cellWidth, m_cardHeight + m_spacing));
    const int height = contentHeight();
    if (height != this->height())
        setFixedHeight(height);
}

int ExporterCardGridView::contentHeight() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows <= 0)
        return 0;
    const int lines = (rows + m_rule.columns - 1) / m_rule.columns;
    return lines * (m_cardHeight + m_spacing) - m_spacing;
}

QRect ExporterCardGridView::cardInCell(const QRect &cell) const
{
    const double cellWidth = gridSize().width();
    const int column = cellWidth > 0 ? int(std::lround(cell.x() / cellWidth)) : 0;
    const double x = column * (m_rule.cardWidth + m_spacing);
    return QRect(int(std::round(x)), cell.y(), int(std::floor(m_rule.cardWidth)), m_cardHeight);
}

void ExporterCardGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayoutCards();
}

void ExporterCardGridView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    relayoutCards();
}
