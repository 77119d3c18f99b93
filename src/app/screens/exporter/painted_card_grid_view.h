#pragma once

#include "screens/exporter/exporter_card_grid_view.h"
#include "widgets/card_click_delegate.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QRect>
#include <QtWidgets/QListView>

class PaintedCardGridView;

// Paints one model row as a card of a PaintedCardGridView and says how tall the card is
// at a width and where its tap targets lie. Target 0 is the whole card by convention: the
// keyboard opens a card with it.
class PaintedCardDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardTarget = 0;

    explicit PaintedCardDelegate(PaintedCardGridView *view);

    // The height the card's content needs at `width`.
    virtual int cardHeight(int width, const QModelIndex &index) const = 0;
    // The texts that decide a card's height: cards with one key share a measured height.
    virtual QString heightKey(const QModelIndex &index) const = 0;
    // The card's targets, the one on top first; a click goes to the first that holds it.
    virtual QList<QPair<int, QRect>> targets(const QRect &card, const QModelIndex &index) const = 0;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void activated(const QModelIndex &index, int target);

protected:
    PaintedCardGridView *view() const { return m_view; }
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;
    bool otherEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                    const QModelIndex &index) override;

private:
    PaintedCardGridView *m_view;
};

// Cards by the exporter card grid rule, painted by a PaintedCardDelegate over a list
// model. A grid row is as tall as its tallest card (heights follow the width). Return,
// Enter or Space opens the current card; the arrow keys move between cards; tabbing in
// lands on the first card; the page around the view scrolls to the current card.
class PaintedCardGridView : public CardGridListView
{
    Q_OBJECT
public:
    PaintedCardGridView(int minCardWidth, int spacing, QWidget *parent = nullptr);

    // Takes the delegate (parented to the view) that paints and measures the cards.
    void setCardDelegate(PaintedCardDelegate *delegate);
    PaintedCardDelegate *cardDelegate() const { return m_delegate; }

    QRect cardInCell(const QRect &cell) const override;
    int cellWidth() const { return m_cellWidth; }
    // The height of the grid row that holds `row` (without the spacing below it).
    int gridRowHeight(int row) const;

Q_SIGNALS:
    // A card or one of its targets was clicked, or the current card opened by the keyboard
    // (target PaintedCardDelegate::kCardTarget).
    void cardTriggered(const QModelIndex &index, int target);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void relayoutCards() override;
    int contentHeight() const override { return m_contentHeight; }
    int cardHeightOf(const QModelIndex &index);

    PaintedCardDelegate *m_delegate = nullptr;
    int m_cellWidth = 1;
    int m_contentHeight = 0;
    QList<int> m_gridRowHeights;
    QHash<QString, int> m_heightCache; // by PaintedCardDelegate::heightKey, at m_rule's width
};
