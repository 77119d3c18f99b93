/*
 * Pairs the arc's colour with the same colour at 25% opacity and lets mouse events through, so a
 * button underneath still gets its clicks.
 */
#include "widgets/busy_spinner.h"

namespace {

QColor quarterStrength(QColor color)
{
    color.setAlphaF(0.25);
    return color;
}

} // namespace

BusySpinner::BusySpinner(int size, const QColor &color, QWidget *parent)
    : Kit::TurningArc(size, color, quarterStrength(color), true, parent)
{
    setObjectName(QStringLiteral("busySpinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
