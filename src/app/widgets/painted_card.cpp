/*
 * Paints a card's fill, its inner part and its border along one rounded path.
 */
#include "widgets/painted_card.h"

#include "theme/palette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace PaintedCard {

void paintFrame(QPainter *p, const QRect &rect, const std::function<void()> &inside)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p->fillPath(card, Qt::white);
    p->save();
    p->setClipPath(card);
    inside();
    // Lifts the clip before the border is drawn; the clip runs along the middle of that line and
    // would cut off its outer half.
    p->restore();
    p->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    p->drawPath(card);
}

} // namespace PaintedCard
