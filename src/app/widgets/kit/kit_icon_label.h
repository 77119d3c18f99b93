#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

class QLabel;
class QWidget;

namespace Kit {

// A glyph of the shell's icon set as a label `size` px square on a transparent background.
QLabel *iconLabel(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);

} // namespace Kit
