#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QStyledItemDelegate>

// Paints one alert tile: a card with the 36 px circle holding the category icon in the
// severity colour, the title (bold with a red dot for an unread event, semi-bold
// otherwise), the body and the time text, and a chevron. Texts wrap; the row is as tall as
// they need.
class AlertTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 10; // space under each tile
    static constexpr int circle = 36;

    explicit AlertTileDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the unread dot of the tile in `itemRect` is drawn (empty when it has none).
    QRect unreadDotRect(const QRect &itemRect, const QModelIndex &index) const;

private:
    struct Layout {
        QRect card;
        QRect circle;
        QRect title;
        QRect body;
        QRect time;
        QRect chevron;
        QRect dot;
    };
    Layout layout(const QRect &itemRect, const QModelIndex &index) const;
    int textWidth(int rowWidth) const;

    QFont m_titleBold;
    QFont m_titleSemi;
    QFont m_body;
    QFont m_time;
};
