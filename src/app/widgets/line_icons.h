#pragma once

#include <QtGui/QColor>
#include <QtGui/QIcon>

// Icons drawn with lines, for symbols the bundled font draws too small.
namespace LineIcons {

// A magnifying glass.
QIcon search(int size, const QColor &colour);

} // namespace LineIcons
