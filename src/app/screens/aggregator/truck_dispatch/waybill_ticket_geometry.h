#pragma once

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtGui/QPainterPath>

class QPainter;

// The issued waybill ticket's paper look: the card's outline with a semicircle of radius 12
// on each side edge at 58 % of its height, and the dashed seam between its halves.
class TicketClipper
{
public:
    static constexpr qreal kNotchRadius = 12;
    static constexpr qreal kNotchAt = 0.58;

    static QPainterPath getClip(const QSizeF &size);
};

class DashedLinePainter
{
public:
    static constexpr qreal kDash = 5;
    static constexpr qreal kGap = 4;
    static constexpr qreal kStroke = 1.5;

    // Where the dashes start along a strip of `width`: 0, 9, 18, … while below the width
    // (the last dash may run past it).
    static QList<qreal> dashStarts(qreal width);
    static void paint(QPainter &painter, const QSizeF &size);
};
