/*
 * Lays out rows from the delegate's size hints and fixes the widget's height to their sum.
 * layRowsOutFrom() writes the positions, into m_tops or, for uniform rows, into m_uniformHeight;
 * fitHeight() turns them into the height; painting, hit testing and visualRect() read them through
 * rowTop(), rowHeight() and rowAt(). A change of rows or width therefore runs in the order lay
 * out, fit, repaint, since painting from positions not yet laid out would show the old places.
 */
#include "widgets/sync_list_view.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

#include <algorithm>

SyncListView::SyncListView(int gap, QWidget *parent) : QAbstractItemView(parent), m_gap(gap)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
    setStyleSheet(QStringLiteral("SyncListView { background: transparent; border: none; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Growing by a row at the end repaints only what the new height exposes.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
}

void SyncListView::setUniformItemSizes(bool uniform)
{
    if (uniform == m_uniform)
        return;
    m_uniform = uniform;
    // Uniform rows do not read m_tops; emptying it makes a switch back measure from the first row.
    m_tops.clear();
    layRowsOutFrom(0);
    fitHeight();
    viewport()->update();
}

QSize SyncListView::sizeHint() const
{
    return {QAbstractItemView::sizeHint().width(), height()};
}

QSize SyncListView::minimumSizeHint() const
{
    return {0, height()};
}

void SyncListView::setModel(QAbstractItemModel *model)
{
    // The lambdas connected below are not kept for disconnecting one by one, so all connections
    // from the old model to this view go together.
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    m_hovered = QPersistentModelIndex();
    m_tops.clear();
    if (model) {
        // The height is known as soon as the rows change, so the page around lays out again
        // at once.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int) {
            if (parent != rootIndex())
                return;
            const int top = rowTop(first); // where the removed rows began, as laid out before
            layRowsOutFrom(first);
            fitHeight();
            repaintFrom(top);
        });
        const auto again = [this] {
            m_tops.clear();
            layRowsOutFrom(0);
            fitHeight();
            viewport()->update();
        };
        connect(model, &QAbstractItemModel::modelReset, this, again);
        connect(model, &QAbstractItemModel::layoutChanged, this, again);
    }
    layRowsOutFrom(0);
    fitHeight();
}

int SyncListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int SyncListView::rowTop(int row) const
{
    if (m_uniform)
        return row * m_uniformHeight;
    return row >= 0 && size_t(row) < m_tops.size() ? m_tops[size_t(row)] : 0;
}

int SyncListView::rowHeight(int row) const
{
    if (m_uniform)
        return m_uniformHeight;
    // With heights 20, 30 and 25 m_tops is 0, 20, 50, 75, so row 1 is 50 - 20 = 30 high. The extra
    // last entry gives the last row its bottom.
    return row >= 0 && size_t(row) + 1 < m_tops.size() ? m_tops[size_t(row) + 1] - m_tops[size_t(row)] : 0;
}

int SyncListView::rowAt(int y) const
{
    const int rows = rowCount();
    if (rows == 0 || y < 0)
        return -1;
    // A y below the last row still answers the last row; indexAt() checks the bottom for itself.
    if (m_uniform)
        return m_uniformHeight > 0 ? std::min(rows - 1, y / m_uniformHeight) : -1;
    if (m_tops.size() != size_t(rows) + 1)
        return -1;
    // The first top above y belongs to the next row. With tops 0, 20, 50, 75 a y of 20 finds 50 at
    // position 2 and gives row 1; a y of 80 finds none, and the clamp gives row 2.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::clamp(int(after - m_tops.begin()) - 1, 0, rows - 1);
}

bool SyncListView::layRowsOutFrom(int from)
{
    const int rows = rowCount();
    if (m_uniform) {
        // Only the first row is measured; an empty list keeps the last height known.
        const int height = rows > 0 ? sizeHintForIndex(model()->index(0, 0, rootIndex())).height() : m_uniformHeight;
        const bool changed = height != m_uniformHeight;
        m_uniformHeight = height;
        return changed;
    }
    // Work starts no later than the last known top, since a row's top builds on the row before.
    // After 3 rows m_tops has 4 entries; with 5 rows now and `from` at 4, it starts at row 3.
    if (m_tops.size() != size_t(rows) + 1)
        from = std::min(from, std::max(0, int(m_tops.size()) - 1));
    from = std::clamp(from, 0, rows);
    // New entries hold -1, which differs from a top of zero or more, so added rows count as
    // changed.
    m_tops.resize(size_t(rows) + 1, -1);
    m_tops[0] = 0;
    bool changed = false;
    for (int row = from; row < rows; ++row) {
        const int next = m_tops[size_t(row)] + sizeHintForIndex(model()->index(row, 0, rootIndex())).height();
        changed = changed || m_tops[size_t(row) + 1] != next;
        m_tops[size_t(row) + 1] = next;
    }
    return changed;
}

void SyncListView::fitHeight()
{
    const int rows = rowCount();
    const int content = m_uniform ? rows * m_uniformHeight : (m_tops.empty() ? 0 : m_tops.back());
    // The last row's gap is cut off: a content of 75 with a gap of 8 gives 67.
    const int h = rows > 0 ? std::max(0, content - m_gap) : 0;
    // The resize comes back here through updateGeometries(); an unchanged height ends the round.
    if (h != height())
        setFixedHeight(h);
}

void SyncListView::repaintFrom(int y)
{
    viewport()->update(QRect(0, y, viewport()->width(), std::max(0, viewport()->height() - y)));
}

QRect SyncListView::visualRect(const QModelIndex &index) const
{
    // An index that is not a row of this list gets an empty rectangle, and updating that repaints
    // nothing.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.row() >= rowCount())
        return {};
    return {0, rowTop(index.row()), viewport()->width(), rowHeight(index.row())};
}

void SyncListView::scrollTo(const QModelIndex &, ScrollHint)
{
    // The list never scrolls: it is as tall as its rows and scrolls with the page around it.
}

QModelIndex SyncListView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    if (row < 0 || point.x() < 0 || point.x() >= viewport()->width() || point.y() >= rowTop(row) + rowHeight(row))
        return {};
    return model()->index(row, 0, rootIndex());
}

QModelIndex SyncListView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return currentIndex();
}

void SyncListView::doItemsLayout()
{
    layRowsOutFrom(0);
    fitHeight();
    QAbstractItemView::doItemsLayout();
}

void SyncListView::reset()
{
    m_hovered = QPersistentModelIndex();
    QAbstractItemView::reset();
}

void SyncListView::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    fitHeight();
}

void SyncListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    layRowsOutFrom(start);
    fitHeight();
    // The new rows and the rows they pushed down; rows that join at the end move nothing.
    repaintFrom(rowTop(start));
}

void SyncListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!topLeft.isValid() || topLeft.parent() != rootIndex()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Measuring starts at the first changed row; the rows above keep their tops. The answer is
    // false when the tops came out as before, and then repainting the changed rows is enough.
    if (!m_uniform && layRowsOutFrom(topLeft.row())) {
        // A row changed its height: it and the rows below it are laid out and painted again.
        fitHeight();
        repaintFrom(rowTop(topLeft.row()));
        return;
    }
    if (topLeft == bottomRight) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int last = std::min(bottomRight.row(), rowCount() - 1);
    // For rows 1 to 2 with tops 0, 20, 50, 75 this is y 20 and height 50 + 25 - 20 = 55.
    viewport()->update(QRect(0, rowTop(topLeft.row()), viewport()->width(), rowTop(last) + rowHeight(last) - rowTop(topLeft.row())));
}

void SyncListView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // Rows are as wide as the list: a new width lays them out again.
    if (event->size().width() != event->oldSize().width()) {
        layRowsOutFrom(0);
        fitHeight();
        viewport()->update();
    }
}

bool SyncListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setHovered(indexAt(static_cast<QHoverEvent *>(event)->position().toPoint()));
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        setHovered({});
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void SyncListView::setHovered(const QModelIndex &index)
{
    if (QModelIndex(m_hovered) == index)
        return;
    // The old row's rectangle is taken while m_hovered still names it; the old row is repainted to
    // lose its highlight and the new one to gain it.
    const QRect before = visualRect(m_hovered);
    m_hovered = index;
    viewport()->update(before);
    viewport()->update(visualRect(index));
}

void SyncListView::paintEvent(QPaintEvent *event)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int first = std::max(0, rowAt(area.top()));
    const int last = rowAt(area.bottom());
    if (last < 0)
        return;
    const bool enabled = isEnabled();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // Each row works on a copy, so that a disabled row does not pass its state on to the next.
        QStyleOptionViewItem item = option;
        item.rect = visualRect(index);
        if (enabled && !(model()->flags(index) & Qt::ItemIsEnabled)) {
            item.state &= ~QStyle::State_Enabled;
            item.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        item.state.setFlag(QStyle::State_MouseOver, index == QModelIndex(m_hovered));
        itemDelegateForIndex(index)->paint(&painter, item, index);
    }
}
