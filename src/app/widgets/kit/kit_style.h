#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

// How the kit writes colours into style sheets.
namespace Kit {

// "rgba(r,g,b,a)" with the alpha from 0 to 255.
QString rgba(const QColor &colour);
// "rgba(r,g,b,a)" with the alpha as a fraction (three decimals).
QString rgbaFraction(const QColor &colour);
// `colour` at `alpha` (0 to 1): the tint of an accent under its own words.
QColor tint(const QColor &colour, double alpha = 0.12);

} // namespace Kit
