#pragma once

#include <QtCore/QList>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QScrollArea>

#include <functional>

class QAbstractItemDelegate;
class QHBoxLayout;
class SyncListView;

// The rows of one column when the rows of the source are dealt to `columns` columns in
// turn: row i goes to column i mod n, so each column keeps the list order.
class DealtColumnProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    DealtColumnProxy(int column, int columns, QObject *parent = nullptr);
    int column() const { return m_column; }
    int columns() const { return m_columns; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_column;
    int m_columns;
};

// The card lists of the processing screens: 3 equal columns from an available width of
// 1350, 2 from 750, else one, 16 px apart and aligned at the top; the matching cards are
// dealt to the columns in turn and the columns scroll together. Each column is a list on
// the model that paints only the cards in sight. The delegate leaves `gap` px under each
// card: 14 between the cards of a column, 12 in the single column.
class RoundRobinCardList : public QScrollArea
{
    Q_OBJECT
public:
    // The delegate is told the gap through its "cardGap" property.
    RoundRobinCardList(QAbstractItemModel *model, QAbstractItemDelegate *delegate, QWidget *parent = nullptr);

    int columnCount() const { return int(m_views.size()); }
    const QList<SyncListView *> &columnViews() const { return m_views; }
    // The column and the row in it of a source row.
    SyncListView *viewOfRow(int sourceRow, int *rowInColumn = nullptr) const;

    // Another rule for the number of columns of an available width (the lot desk: 3 from
    // 1350, 2 from 800); applied at once.
    void setColumnRule(std::function<int(int width)> rule);
    // Free space under the last card (24 px by default), e.g. to scroll clear of a floating
    // button.
    void setBottomMargin(int margin);

    static constexpr int kColumnGap = 16;
    static constexpr int kCardGapInColumn = 14;
    static constexpr int kCardGapSingle = 12;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QAbstractItemModel *m_model;
    QAbstractItemDelegate *m_delegate;
    QWidget *m_content;
    QHBoxLayout *m_row;
    QList<SyncListView *> m_views;
    QList<DealtColumnProxy *> m_proxies;
    std::function<int(int width)> m_columnRule;
};
