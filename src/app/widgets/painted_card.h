#pragma once

#include <QtCore/QRect>

#include <functional>

class QPainter;

namespace PaintedCard {

// The frame of a card a delegate paints: white with 16 px corners in `rect` (the outline on
// the half pixel), then `inside` painted clipped to the card (a header band, a stripe), then
// the 1 px slate 200 border over it. The painter keeps the border's pen afterwards.
void paintFrame(QPainter *p, const QRect &rect, const std::function<void()> &inside);

} // namespace PaintedCard
