#pragma once

#include "screens/exporter/exporter_responsive_layout.h"

#include <QtWidgets/QListView>

// A long list of cards by the exporter card grid rule, painted by a delegate (one row of
// a model per card) instead of one widget per card. It does not scroll itself: it is as
// tall as its rows and sits in a scrolling page, which paints only what is in view.
class ExporterCardGridView : public QListView
{
    Q_OBJECT
public:
    ExporterCardGridView(int cardHeight, int minCardWidth, int spacing, QWidget *parent = nullptr);

    // Where the card of a row sits (within its grid cell), in viewport coordinates.
    QRect cardRect(const QModelIndex &index) const;
    ExporterCardGridRule rule() const { return m_rule; }
    int cardHeight() const { return m_cardHeight; }
    // The card of a cell rectangle the view gives a delegate.
    QRect cardInCell(const QRect &cell) const;

    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    void relayoutCards();
    int contentHeight() const;

    int m_cardHeight;
    int m_minCardWidth;
    int m_spacing;
    ExporterCardGridRule m_rule;
};
