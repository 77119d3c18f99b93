#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QIcon>

class QPainter;
class QRectF;

// The symbols the shell and its components draw, by name ("dashboard", "cloud_sync",
// "logout", ...). Each is a glyph of the bundled sans-serif font drawn in one colour, so
// the icons scale and tint without image assets. An unknown name draws a small dot.
namespace ShellIcon {

// The glyph that stands for `name`.
QString glyph(const QString &name);
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
QPixmap pixmap(const QString &name, int size, const QColor &color);
QIcon icon(const QString &name, int size, const QColor &color);

} // namespace ShellIcon
