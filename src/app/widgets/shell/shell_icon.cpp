/*
 * Passes each call straight on to AppIcon with its arguments unchanged, so shell widgets name
 * their symbols and colours through one namespace.
 */
#include "widgets/shell/shell_icon.h"

#include <QtCore/QRectF>

namespace ShellIcon {

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    AppIcon::paint(painter, rect, name, color);
}

QPixmap pixmap(const QString &name, int size, const QColor &color)
{
    return AppIcon::pixmap(name, size, color);
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    return AppIcon::icon(name, size, color);
}

} // namespace ShellIcon
