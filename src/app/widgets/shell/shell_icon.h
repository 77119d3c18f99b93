#pragma once

#include "widgets/app_icon.h"

class QPainter;
class QRectF;

// The symbols the shell and its components draw, by name ("dashboard", "cloud_sync",
// "logout", ...): the application's SVG icons (see AppIcon), tinted to one colour.
namespace ShellIcon {

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
QPixmap pixmap(const QString &name, int size, const QColor &color);
QIcon icon(const QString &name, int size, const QColor &color);

} // namespace ShellIcon
