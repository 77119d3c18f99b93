#include "screens/sync_center/sync_list_view.h"

#include <QtGui/QResizeEvent>

SyncListView::SyncListView(int gap, QWidget *parent) : QListView(parent), m_gap(gap)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setResizeMode(QListView::Fixed);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Growing by a row at the end repaints only what the new height exposes, not every
    // row in sight.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
}

QSize SyncListView::sizeHint() const
{
    return {QListView::sizeHint().width(), height()};
}

QSize SyncListView::minimumSizeHint() const
{
    return {0, height()};
}

void SyncListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // Rows of one height: the height is known as soon as the rows change, so the page
    // around lays out again at once instead of after the list's delayed layout.
    if (!model)
        return;
    auto fitNow = [this] {
        if (uniformItemSizes())
            fitHeight();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, fitNow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, fitNow);
    connect(model, &QAbstractItemModel::modelReset, this, fitNow);
    connect(model, &QAbstractItemModel::layoutChanged, this, fitNow);
    fitNow();
}

void SyncListView::fitHeight()
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    int content = contentsSize().height();
    if (uniformItemSizes() && rows > 0)
        content = rows * sizeHintForRow(0);
    const int h = rows > 0 ? std::max(0, content - m_gap) : 0;
    if (h != height())
        setFixedHeight(h);
}

void SyncListView::updateGeometries()
{
    QListView::updateGeometries();
    fitHeight();
}

void SyncListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Rows are as wide as the list: a new width lays them out again.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}
