#pragma once

#include "screens/exporter/exporter_responsive_layout.h"

#include <QtWidgets/QListView>

// A list view whose cards follow the exporter card grid rule. It does not scroll itself:
// it is as tall as its rows and sits in a scrolling page, which paints only what is in
// view. Its views say how tall the cards are and where a card sits in its cell.
class CardGridListView : public QListView
{
    Q_OBJECT
public:
    // With `relayoutOnDataChange`, changed data lays the cards out again too (heights that
    // follow the texts), else only rows coming and going do.
    CardGridListView(int minCardWidth, int spacing, bool relayoutOnDataChange, QWidget *parent = nullptr);

    ExporterCardGridRule rule() const { return m_rule; }
    int minCardWidth() const { return m_minCardWidth; }
    int spacing() const { return m_spacing; }
    // Where the card of a row sits (within its grid cell), in viewport coordinates.
    QRect cardRect(const QModelIndex &index) const;
    // The card of a cell rectangle the view gives a delegate.
    virtual QRect cardInCell(const QRect &cell) const = 0;

    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    virtual void relayoutCards() = 0;
    virtual int contentHeight() const = 0;

    int m_minCardWidth;
    int m_spacing;
    ExporterCardGridRule m_rule;

private:
    bool m_relayoutOnDataChange;
};

// A long list of cards of one height, painted by a delegate (one row of a model per card)
// instead of one widget per card.
class ExporterCardGridView : public CardGridListView
{
    Q_OBJECT
public:
    ExporterCardGridView(int cardHeight, int minCardWidth, int spacing, QWidget *parent = nullptr);

    int cardHeight() const { return m_cardHeight; }
    QRect cardInCell(const QRect &cell) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    void relayoutCards() override;
    int contentHeight() const override;

    int m_cardHeight;
};
