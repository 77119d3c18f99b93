#pragma once

#include "widgets/card_click_delegate.h"

#include <QtGui/QFont>

struct ReviewCard;

// Paints one review card: the icon tile, the title, the grey lines, the status badge and
// chips, and the buttons at the right (below the texts on narrow lists). A click on a
// button reports its index; a click elsewhere on the card reports the card.
class ReviewCardDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 10;

    explicit ReviewCardDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the buttons of the card drawn in `itemRect` are, in caption order.
    QList<QRect> buttonRects(const QRect &itemRect, const ReviewCard &card) const;

Q_SIGNALS:
    void buttonClicked(const QModelIndex &index, int button);
    void cardClicked(const QModelIndex &index);

protected:
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;

private:
    int cardHeight(const ReviewCard &card, int width) const;
    bool buttonsBelow(int width) const { return width < 560; }
    int buttonsWidth(const ReviewCard &card) const;

    QFont m_title;
    QFont m_line;
    QFont m_chip;
    QFont m_button;
};
