/*
 * Turns colours into style sheet text and changes their opacity.
 */
#include "widgets/kit/kit_style.h"

namespace Kit {

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString rgbaFraction(const QColor &c)
{
    // An alpha of 40 is written as 0.157.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(QString::number(c.alphaF(), 'f', 3));
}

QColor tint(const QColor &colour, double alpha)
{
    QColor c = colour;
    // Replaces the alpha `colour` had; it does not scale it.
    c.setAlphaF(alpha);
    return c;
}

} // namespace Kit
