/*
 * Lays the rows of a list model out as cards in equal columns and fixes the view's height to its
 * content, so the page around it does the scrolling. relayoutCards works out the columns, the cell
 * width and the height of each grid row; sizeHint passes these to the list's layout, and
 * cardInCell turns a laid-out cell back into its card for hit-testing. Clicks reach cardTriggered
 * through the delegate's activated signal, while the keyboard emits cardTriggered directly.
 * Without a delegate, cards measure zero high, so setCardDelegate has to come before the layout
 * means anything.
 */
#include "screens/exporter/painted_card_grid_view.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollArea>

#include <cmath>

PaintedCardDelegate::PaintedCardDelegate(PaintedCardGridView *view) : CardClickDelegate(view), m_view(view) {}

QSize PaintedCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The cell includes the gap below the card, which cardInCell takes off again: a 200-pixel row
    // with spacing 16 gives a cell 216 high and a card 200 high.
    return QSize(m_view->cellWidth(), m_view->gridRowHeight(index.row()) + m_view->spacing());
}

bool PaintedCardDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    const QPoint at = mouse.position().toPoint();
    for (const auto &[target, rect] : targets(m_view->cardInCell(option.rect), index)) {
        if (rect.contains(at)) {
            Q_EMIT activated(index, target);
            return true;
        }
    }
    return false;
}

bool PaintedCardDelegate::otherEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() == QEvent::MouseMove) {
        // Hover tints follow the pointer.
        m_view->viewport()->update(option.rect);
        return false;
    }
    return CardClickDelegate::otherEvent(event, model, option, index);
}

PaintedCardGridView::PaintedCardGridView(int minCardWidth, int spacing, QWidget *parent)
    : CardGridListView(minCardWidth, spacing, true, parent)
{
    ExporterResponsiveLayout::prepareCardList(this);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    relayoutCards();
}

void PaintedCardGridView::setCardDelegate(PaintedCardDelegate *delegate)
{
    m_delegate = delegate;
    setItemDelegate(delegate);
    connect(delegate, &PaintedCardDelegate::activated, this, &PaintedCardGridView::cardTriggered);
    // Another delegate may return the same keys for cards of other heights, so nothing measured
    // before it may be reused.
    m_heightCache.clear();
    relayoutCards();
}

int PaintedCardGridView::cardHeightOf(const QModelIndex &index)
{
    if (!m_delegate)
        return 0;
    // Many cards share the texts that decide their height at the card width.
    const QString key = m_delegate->heightKey(index);
    auto found = m_heightCache.constFind(key);
    if (found != m_heightCache.constEnd())
        return *found;
    const int height = m_delegate->cardHeight(int(std::floor(m_rule.cardWidth)), index);
    m_heightCache.insert(key, height);
    return height;
}

void PaintedCardGridView::relayoutCards()
{
    const int width = qMax(1, viewport()->width());
    const ExporterCardGridRule rule = ExporterCardGridRule::compute(width, m_minCardWidth, m_spacing);
    // Compared with the old rule before it is replaced: cards are measured at the whole-pixel
    // width, so going from 300.2 to 300.6 keeps the cache, while 300.6 to 301.1 clears it.
    if (rule.columns != m_rule.columns || int(std::floor(rule.cardWidth)) != int(std::floor(m_rule.cardWidth)))
        m_heightCache.clear();
    m_rule = rule;
    // Cells of width W / C hold cards (W − (C − 1) S) / C wide, S apart and flush with both
    // edges; a pixel is kept back since the list wraps a row that ends exactly at the edge.
    m_cellWidth = qMax(1, int(std::floor(double(width - 1) / m_rule.columns)));
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // Rounds up: 7 cards in 3 columns need (7 + 2) / 3 = 3 grid rows.
    const int lines = (rows + m_rule.columns - 1) / m_rule.columns;
    m_gridRowHeights.fill(0, lines);
    for (int row = 0; row < rows; ++row) {
        int &line = m_gridRowHeights[row / m_rule.columns];
        line = qMax(line, cardHeightOf(model()->index(row, 0, rootIndex())));
    }
    m_contentHeight = 0;
    for (int line : std::as_const(m_gridRowHeights))
        m_contentHeight += line + m_spacing;
    // The loop added a gap below the last row too: heights 200 and 180 with spacing 16 sum to 412
    // and end as 396. With no rows the result would be -16, hence the floor of zero.
    m_contentHeight = qMax(0, m_contentHeight - m_spacing);
    if (m_contentHeight != height())
        setFixedHeight(m_contentHeight);
    if (model())
        doItemsLayout();
}

int PaintedCardGridView::gridRowHeight(int row) const
{
    const int line = row / qMax(1, m_rule.columns);
    return line >= 0 && line < m_gridRowHeights.size() ? m_gridRowHeights.at(line) : 0;
}

QRect PaintedCardGridView::cardInCell(const QRect &cell) const
{
    // Cells are whole pixels and cards need not be, so the column is recovered first. With width
    // 1000, 3 columns and spacing 16, a cell at x 666 of width 333 is column 2; its card starts at
    // 2 × 338.67, rounded to 677, and is 322 wide, ending at 999.
    const int column = m_cellWidth > 0 ? int(std::lround(double(cell.x()) / m_cellWidth)) : 0;
    const double x = column * (m_rule.cardWidth + m_spacing);
    return QRect(int(std::round(x)), cell.y(), int(std::floor(m_rule.cardWidth)), qMax(0, cell.height() - m_spacing));
}

void PaintedCardGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // relayoutCards sets the view's height itself, so reacting to a height change as well would
    // set off a needless second layout.
    if (event->size().width() != event->oldSize().width())
        relayoutCards();
}

void PaintedCardGridView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        Q_EMIT cardTriggered(currentIndex(), PaintedCardDelegate::kCardTarget);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PaintedCardGridView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Tabbing in lands on the first card, so Return opens something visible.
    if (!currentIndex().isValid() && model() && model()->rowCount(rootIndex()) > 0)
        setCurrentIndex(model()->index(0, 0, rootIndex()));
    viewport()->update();
}

void PaintedCardGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // The page scrolls, not the view: bring the current card into the page's view.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget())
            continue;
        const QRect card = cardRect(current);
        const QPoint centre = viewport()->mapTo(area->widget(), card.center());
        // The margins are half the card plus 8 pixels around its centre, so a card 300 by 200 asks
        // for 158 and 108: the whole card with a little room.
        area->ensureVisible(centre.x(), centre.y(), card.width() / 2 + 8, card.height() / 2 + 8);
        break;
    }
}
