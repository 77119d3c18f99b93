/*
 * Gives the turning arc its colour twice, the second at alpha 50 of 255, and lets mouse events
 * pass through.
 */
#include "widgets/busy_indicator.h"

BusyIndicator::BusyIndicator(int side, QWidget *parent, QColor colour)
    : Kit::TurningArc(side, colour, QColor(colour.red(), colour.green(), colour.blue(), 50), true, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
