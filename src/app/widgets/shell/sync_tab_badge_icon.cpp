/*
 * Draws a tab icon and, when the count yields a text, a pill with that text over its top right
 * corner. The badged pixmap is 12 units larger than the plain one.
 */
#include "widgets/shell/sync_tab_badge_icon.h"

#include "widgets/shell/badge_counts.h"
#include "theme/app_theme.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

namespace SyncTabBadgeIcon {

QString badgeText(int count)
{
    return formatAlertBadgeCount(count);
}

QPixmap pixmap(const QString &iconName, int count, int size, const QColor &color)
{
    const QString text = badgeText(count);
    if (text.isEmpty())
        return ShellIcon::pixmap(iconName, size, color);
    // Room at the top right for the badge; the icon stays centred, so a badged icon sits
    // exactly where the plain one would.
    const int canvas = size + 12;
    // The pixmap is allocated in device pixels but painted in logical units: size 24 at ratio 2
    // gives 72 pixels for a canvas of 36. Without an application object the ratio is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap out(QSize(canvas, canvas) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    ShellIcon::paint(painter, QRectF(6, 6, size, size), iconName, color);
    QFont font(AppTheme::fontFamily());
    font.setPixelSize(9);
    font.setBold(true);
    const double h = 14;
    // Never narrower than high, so a short text gets a circle: 5 units of text give 14, 20 give
    // 26. The badge grows leftwards from the right edge.
    const double w = qMax(h, double(QFontMetrics(font).horizontalAdvance(text)) + 6);
    const QRectF badge(canvas - w, 0, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF5, 0x9E, 0x0B));
    painter.drawRoundedRect(badge, h / 2, h / 2);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    return out;
}

QIcon icon(const QString &iconName, int count, int size, const QColor &color)
{
    return QIcon(pixmap(iconName, count, size, color));
}

} // namespace SyncTabBadgeIcon
