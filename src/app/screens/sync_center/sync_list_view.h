#pragma once

#include <QtWidgets/QListView>

// A list that lays out every row and is exactly as tall as its rows, so that it scrolls
// with the page around it (the sync centre is one scrolling column). Only the rows in
// sight are painted; with uniform rows the layout of 10,000 rows is a few arithmetic steps.
class SyncListView : public QListView
{
    Q_OBJECT
public:
    // `gap`: the space under each row that the delegate leaves free (not under the last).
    explicit SyncListView(int gap, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    int m_gap;
};
