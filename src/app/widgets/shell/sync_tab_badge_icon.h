#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

// A tab icon with an amber badge of formatAlertBadgeCount(count) at its top right; the
// plain icon when that text is empty.
namespace SyncTabBadgeIcon {

QString badgeText(int count);
QPixmap pixmap(const QString &iconName, int count, int size, const QColor &color);
QIcon icon(const QString &iconName, int count, int size, const QColor &color);

} // namespace SyncTabBadgeIcon
