#include "screens/aggregator/home/home_card.h"

#include "widgets/kit/kit_cards.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

QFrame *homeCard(QWidget *parent, QBoxLayout **layout, const QColor &fill, const QColor &border, int padding)
{
    Kit::CardLook look = Kit::CardLooks::compact();
    look.fill = fill;
    look.fill.setAlpha(255);
    look.border = border;
    look.border.setAlpha(255);
    // Styled by a property, so that a card keeps its look under the name a screen gives it.
    QFrame *frame = Kit::card(parent, QStringLiteral("homeCard"), look);
    QVBoxLayout *box = Kit::cardColumn(frame, QMargins(padding, padding, padding, padding), 8);
    if (layout)
        *layout = box;
    return frame;
}
