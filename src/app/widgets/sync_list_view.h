#pragma once

#include <QtWidgets/QAbstractItemView>

#include <vector>

// A list that lays out every row and is exactly as tall as its rows, so that it scrolls
// with the page around it (the sync centre is one scrolling column). Only the rows in sight
// are painted, and a change repaints only what it moved or changed: rows that join at the
// end repaint nothing above them (usually nothing in sight at all), a row whose data changed
// repaints that row. With rows of one height (setUniformItemSizes) laying out 10,000 rows is
// arithmetic.
class SyncListView : public QAbstractItemView
{
    Q_OBJECT
public:
    // `gap`: the space under each row that the delegate leaves free (not under the last).
    explicit SyncListView(int gap, QWidget *parent = nullptr);

    // Every row as tall as the first.
    void setUniformItemSizes(bool uniform);
    bool uniformItemSizes() const { return m_uniform; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;

protected Q_SLOTS:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = {}) override;

private:
    int rowCount() const;
    int rowTop(int row) const;
    int rowHeight(int row) const;
    int rowAt(int y) const;
    // Lays the rows from `from` on out again; answers whether a height changed on the way.
    bool layRowsOutFrom(int from);
    void fitHeight();
    // Repaints the part of the list from `y` down (what rows below a change moved into).
    void repaintFrom(int y);
    void setHovered(const QModelIndex &index);

    int m_gap;
    bool m_uniform = false;
    int m_uniformHeight = 0;    // uniform rows: the height of every row
    std::vector<int> m_tops;    // other rows: the top of each row and, last, the bottom
    QPersistentModelIndex m_hovered;
};
