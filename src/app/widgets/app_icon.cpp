/*
 * Turns an icon name into pixels in steps: alias, resource path, SVG renderer, then a square image
 * filled with the wanted colour. pixmap() keeps its results by name, pixel size and colour, and
 * icon() and label() build on it; paint() renders a fresh image for the painter's own device.
 * Renderers, pixmaps and unknown names live in static containers that are shared by all callers
 * and have no lock.
 */
#include "widgets/app_icon.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QLabel>

// Resources of a static library are registered by hand (the linker would drop them): the
// drawings (icons.qrc, and farmer_icons.qrc under the same prefix) and the pictures screens
// load by path (farmer_tiles.qrc).
static void appIconRegisterResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so these calls stand in a global function
    // that AppIcon::ensureResources calls.
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(farmer_icons);
    Q_INIT_RESOURCE(farmer_tiles);
}

namespace {

const QHash<QString, QString> &appIconAliases()
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("verified"), QStringLiteral("check")},
        {QStringLiteral("notifications"), QStringLiteral("bell")},
        {QStringLiteral("agriculture"), QStringLiteral("eco")},
        {QStringLiteral("precision_manufacturing"), QStringLiteral("settings")},
        {QStringLiteral("switch_account"), QStringLiteral("swap")},
        {QStringLiteral("update"), QStringLiteral("refresh")},
        {QStringLiteral("system_update"), QStringLiteral("download")},
        {QStringLiteral("privacy"), QStringLiteral("shield")},
        {QStringLiteral("pin"), QStringLiteral("password")},
        {QStringLiteral("cake"), QStringLiteral("calendar")},
        {QStringLiteral("edit_document"), QStringLiteral("edit")},
        {QStringLiteral("inventory_2"), QStringLiteral("inventory_box")},
        {QStringLiteral("arrow_drop_down"), QStringLiteral("chevron_down")},
        {QStringLiteral("photo_camera"), QStringLiteral("camera")},
        {QStringLiteral("storefront"), QStringLiteral("store")},
    };
    return aliases;
}

QString appIconFile(const QString &name)
{
    AppIcon::ensureResources();
    // One lookup, not a chain: the target of an alias must itself be a file name. "cake" gives
    // ":/icons/calendar.svg", and a name without an alias stands for itself.
    const QString resolved = appIconAliases().value(name, name);
    return QStringLiteral(":/icons/") + resolved + QStringLiteral(".svg");
}

QStringList &appIconUnknown()
{
    static QStringList names;
    return names;
}

QSvgRenderer *appIconRenderer(const QString &name)
{
    static QHash<QString, QSvgRenderer *> renderers;
    const auto it = renderers.constFind(name);
    if (it != renderers.constEnd())
        return it.value();
    QSvgRenderer *renderer = nullptr;
    const QString file = appIconFile(name);
    if (QFile::exists(file)) {
        renderer = new QSvgRenderer(file);
        // A file that does not parse is handled like a missing one.
        if (!renderer->isValid()) {
            delete renderer;
            renderer = nullptr;
        }
    }
    if (!renderer) {
        if (!appIconUnknown().contains(name))
            appIconUnknown().append(name);
        // The dot is stored under the missing name too, so the next lookup finds it in the hash
        // without looking for the file.
        renderer = new QSvgRenderer(appIconFile(QStringLiteral("dot")));
    }
    renderers.insert(name, renderer);
    return renderer;
}

// The drawing at `pixels` square, black on transparent, then tinted: the icon's alpha
// keeps its shape, the colour fills it.
QImage appIconTinted(const QString &name, int pixels, const QColor &color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        appIconRenderer(name)->render(&p, QRectF(0, 0, pixels, pixels));
        // SourceIn multiplies the colour by the alpha already in the image: strokes take the
        // colour, empty pixels stay empty.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    return image;
}

} // namespace

namespace AppIcon {

void ensureResources()
{
    static const bool registered = [] {
        appIconRegisterResources();
        return true;
    }();
    Q_UNUSED(registered);
}

bool exists(const QString &name)
{
    // Tests for the file alone: nothing is recorded as unknown and nothing is parsed.
    return QFile::exists(appIconFile(name));
}

QPixmap pixmap(const QString &name, int size, const QColor &color)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // `size` is in logical pixels: 18 at a ratio of 1.5 renders 27 device pixels, and the result
    // is never below one.
    const int pixels = std::max(1, int(std::lround(size * ratio)));
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + QString::number(pixels) + QLatin1Char('|')
        + QString::number(color.rgba(), 16);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    QPixmap out = QPixmap::fromImage(appIconTinted(name, pixels, color));
    // Tells Qt to lay those 27 pixels out as 18 logical ones.
    out.setDevicePixelRatio(ratio);
    cache.insert(key, out);
    return out;
}

QIcon icon(const QString &name, int size, const QColor &color)
{
    return QIcon(pixmap(name, size, color));
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The square fits the shorter side and is rounded to whole device pixels: 15 at a ratio of 1.5
    // gives 23, drawn 15.33 wide around the centre of `rect`, so one image pixel meets one device
    // pixel when the painter is unscaled.
    const int pixels = std::max(1, int(std::lround(std::min(rect.width(), rect.height()) * ratio)));
    const QImage image = appIconTinted(name, pixels, color);
    const qreal side = pixels / ratio;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawImage(target, image);
}

QLabel *label(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap(name, size, color));
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    l->setProperty("kvIcon", name);
    // Keeps a parent's style sheet from giving the icon a background or border.
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return l;
}

QStringList unknownRequests()
{
    return appIconUnknown();
}

void clearUnknownRequests()
{
    appIconUnknown().clear();
}

} // namespace AppIcon
