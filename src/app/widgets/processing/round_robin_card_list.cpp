/*
 * Shows one model as cards in side-by-side list views inside a single scroll area. The area's
 * width picks the column count, on each resize and when a rule is set, and arrange() then builds a
 * filter proxy and a view for each column. Dealing goes by source row number, so the proxies and
 * viewOfRow() must use the same modulo arithmetic.
 */
#include "widgets/processing/round_robin_card_list.h"

#include "services/processing/processing_figures.h"
#include "widgets/sync_list_view.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollBar>

DealtColumnProxy::DealtColumnProxy(int column, int columns, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_column(column)
    , m_columns(qMax(1, columns))
{
}

bool DealtColumnProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // With 3 columns, source row 7 belongs to column 7 % 3 = 1.
    return sourceRow % m_columns == m_column;
}

RoundRobinCardList::RoundRobinCardList(QAbstractItemModel *model, QAbstractItemDelegate *delegate, QWidget *parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_delegate(delegate)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("roundRobinContent"));
    m_content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_content);
    // Lists start 4 px below their top and end 24 px above their bottom.
    m_row->setContentsMargins(0, 4, 0, 24);
    m_row->setSpacing(kColumnGap);
    setWidget(m_content);
    // Rows dealt anew whenever the source's row set changes.
    const auto refilter = [this] {
        // One row inserted at the top renumbers all rows below it and so moves them to other
        // columns, while a filter proxy by itself tests only the inserted rows.
        for (DealtColumnProxy *proxy : std::as_const(m_proxies))
            proxy->invalidate();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, refilter);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refilter);
    arrange(1);
}

void RoundRobinCardList::arrange(int columns)
{
    // A resize that keeps the count leaves the views, and their state, alone.
    if (columns == m_views.size())
        return;
    for (SyncListView *view : std::as_const(m_views))
        view->deleteLater();
    for (DealtColumnProxy *proxy : std::as_const(m_proxies))
        proxy->deleteLater();
    m_views.clear();
    m_proxies.clear();
    // Deleting a layout item does not delete the view it holds; the views go through deleteLater()
    // above.
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item;
    const int gap = columns == 1 ? kCardGapSingle : kCardGapInColumn;
    // One delegate serves all the columns, so it is told the gap before the new views receive it.
    m_delegate->setProperty("cardGap", gap);
    for (int c = 0; c < columns; ++c) {
        auto *proxy = new DealtColumnProxy(c, columns, this);
        proxy->setSourceModel(m_model);
        auto *view = new SyncListView(gap, m_content);
        view->setObjectName(QStringLiteral("roundRobinColumn%1").arg(c));
        view->setItemDelegate(m_delegate);
        view->setModel(proxy);
        m_row->addWidget(view, 1, Qt::AlignTop);
        m_proxies.append(proxy);
        m_views.append(view);
    }
}

SyncListView *RoundRobinCardList::viewOfRow(int sourceRow, int *rowInColumn) const
{
    if (m_views.isEmpty() || sourceRow < 0)
        return nullptr;
    const int n = int(m_views.size());
    // With 3 columns, source row 7 is row 7 / 3 = 2 of column 1. A negative row returns null and
    // leaves rowInColumn untouched.
    if (rowInColumn)
        *rowInColumn = sourceRow / n;
    return m_views.at(sourceRow % n);
}

void RoundRobinCardList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The width of the list area decides, not the viewport: a scroll bar coming and going
    // must not change the columns. (The viewport's resizes come here too, with its size.)
    const int width = this->width();
    arrange(m_columnRule ? m_columnRule(width) : ProcessingFigures::cardColumns(width));
}

// An empty function brings back the default rule. A rule must return at least 1, since arrange(0)
// would leave no view.
void RoundRobinCardList::setColumnRule(std::function<int(int width)> rule)
{
    m_columnRule = std::move(rule);
    const int width = this->width();
    arrange(m_columnRule ? m_columnRule(width) : ProcessingFigures::cardColumns(width));
}

void RoundRobinCardList::setBottomMargin(int margin)
{
    QMargins margins = m_row->contentsMargins();
    margins.setBottom(margin);
    m_row->setContentsMargins(margins);
}
