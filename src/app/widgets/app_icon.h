#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

// The application's icons: single-colour SVG line drawings in the resources
// (":/icons/<name>.svg"), tinted to the colour the caller asks for. They never depend on a
// font having a glyph, so they look the same on every machine.
//
// Names are the SVG file names ("lock", "logout", "cloud_sync", ...); a few older names
// the screens use stay valid as aliases ("verified" is "check", "bell" and
// "notifications" are one). A name with no drawing draws a dot and is remembered, so a
// test can tell that every icon a page asked for exists.
namespace AppIcon {

// Registers the drawings and the pictures screens load by path (":/assets/images/icons/...",
// ":/farmer/wave.png") once; every drawing call does so itself.
void ensureResources();

bool exists(const QString &name);
QPixmap pixmap(const QString &name, int size, const QColor &color);
QIcon icon(const QString &name, int size, const QColor &color);
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
// A fixed-size label showing the icon; its "kvIcon" property holds the name.
QLabel *label(const QString &name, int size, const QColor &color, QWidget *parent = nullptr);

// Names asked for since the last clear that have no drawing.
QStringList unknownRequests();
void clearUnknownRequests();

} // namespace AppIcon
