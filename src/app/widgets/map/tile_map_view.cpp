/*
 * Paints a map and turns mouse, wheel and pinch input into camera moves or signals. The camera is
 * a centre and a zoom; gestures, callers and animation frames change it through setCamera, which
 * schedules a repaint. Painting drives loading: paintTiles draws the images it holds and asks the
 * provider for visible addresses not yet requested, and the answers return through onTileLoaded or
 * onTileFailed, which repaint again. Overlays and hit tests share toScreen, so what is drawn and
 * what is touched agree.
 */
#include "widgets/map/tile_map_view.h"

#include "widgets/app_icon.h"
#include "widgets/map/tile_math.h"
#include "widgets/map/tile_provider.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QPinchGesture>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kMapGround = 0xFFE7E5DF;
constexpr QRgb kMapFailedTile = 0xFFD4D1CA;
constexpr double kMapPinRadius = 13;
// Pixels the pointer may stray from the press point before the press stops counting as a tap.
constexpr double kMapTapSlop = 6;

double mapClampZoom(double zoom)
{
    return std::clamp(zoom, TileMath::minZoom, TileMath::maxZoom);
}

} // namespace

TileMapView::TileMapView(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setMinimumSize(120, 90);
    grabGesture(Qt::PinchGesture);
    setTileProvider(&NetworkTileProvider::shared());
}

TileMapView::~TileMapView() = default;

void TileMapView::setTileProvider(TileProvider *provider)
{
    // Late answers from the old provider must not reach this view. The pointer is a QPointer, so a
    // provider destroyed meanwhile reads as null here.
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    m_tiles.clear();
    m_failed.clear();
    m_requested.clear();
    if (provider) {
        connect(provider, &TileProvider::tileLoaded, this, &TileMapView::onTileLoaded);
        connect(provider, &TileProvider::tileFailed, this, &TileMapView::onTileFailed);
    }
    update();
}

TileProvider *TileMapView::tileProvider() const { return m_provider; }

void TileMapView::setTileTemplate(const QString &urlTemplate)
{
    if (urlTemplate == m_template)
        return;
    m_template = urlTemplate;
    // Loaded images stay: they are keyed by full address, so tiles of the old template cannot be
    // mistaken for new ones and are reused if that template returns.
    m_failed.clear();
    m_requested.clear();
    update();
}

void TileMapView::setLayers(const MapLayers &layers)
{
    m_layers = layers;
    update();
}

void TileMapView::setCamera(const LatLng &center, double zoom)
{
    // Longitude is left unbounded, so a pan can run on past the date line; paintTiles wraps the
    // columns to match.
    m_center = LatLng{TileMath::clampLatitude(center.latitude), center.longitude};
    m_zoom = mapClampZoom(zoom);
    moved();
}

void TileMapView::moved()
{
    // A failed tile is asked for again once the map has moved.
    m_failed.clear();
    // Cleared together with m_failed: an address still listed here would be skipped by paintTiles
    // and never fetched again.
    m_requested.clear();
    update();
    Q_EMIT cameraChanged();
}

void TileMapView::flyTo(const LatLng &target, double zoom)
{
    // A new flight replaces the running one and starts from wherever the camera is now.
    // deleteLater is needed because this can be called from a cameraChanged slot, while the old
    // animation is still emitting.
    if (m_fly) {
        m_fly->stop();
        m_fly->deleteLater();
        m_fly = nullptr;
    }
    if (!m_drawn) {
        setCamera(target, zoom);
        return;
    }
    const LatLng from = m_center;
    const double fromZoom = m_zoom;
    // Clamped before the flight, so that the zoom eases all the way to its end value instead of
    // stopping early at a limit.
    const double toZoom = mapClampZoom(zoom);
    m_fly = new QVariantAnimation(this);
    m_fly->setDuration(flyDurationMs);
    m_fly->setEasingCurve(QEasingCurve::InOutCubic);
    m_fly->setStartValue(0.0);
    m_fly->setEndValue(1.0);
    connect(m_fly, &QVariantAnimation::valueChanged, this, [this, from, fromZoom, target, toZoom](const QVariant &v) {
        // Eased progress from 0 to 1: at 0.5, a flight from zoom 15 to 17 is at 16.
        const double t = v.toDouble();
        setCamera(LatLng{from.latitude + (target.latitude - from.latitude) * t,
                         from.longitude + (target.longitude - from.longitude) * t},
                  fromZoom + (toZoom - fromZoom) * t);
    });
    QVariantAnimation *animation = m_fly;
    connect(m_fly, &QVariantAnimation::finished, this, [this, animation] {
        // By now m_fly may point to a newer flight, which must not be forgotten.
        if (m_fly == animation)
            m_fly = nullptr;
        animation->deleteLater();
    });
    m_fly->start();
}

QPointF TileMapView::toScreen(const LatLng &point) const
{
    const QPointF world = TileMath::project(point, m_zoom);
    const QPointF centre = TileMath::project(m_center, m_zoom);
    // The camera centre falls on the middle of the widget: in a 400 by 300 view it is drawn at
    // (200, 150).
    return world - centre + QPointF(width() / 2.0, height() / 2.0);
}

LatLng TileMapView::toCoordinate(const QPointF &screen) const
{
    const QPointF centre = TileMath::project(m_center, m_zoom);
    return TileMath::unproject(centre + screen - QPointF(width() / 2.0, height() / 2.0), m_zoom);
}

// Sets just the flag and the cursor. The input handlers test the flag themselves, so setCamera and
// flyTo still work on a preview.
void TileMapView::setPreview(bool preview)
{
    m_preview = preview;
    setCursor(preview ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

void TileMapView::onTileLoaded(const QString &url, const QImage &image)
{
    // A provider can be shared by several views, and its signals reach them all; answers to
    // addresses this view did not ask for are dropped.
    if (!m_requested.contains(url) && !m_failed.contains(url))
        return;
    m_failed.remove(url);
    m_tiles.insert(url, image);
    update();
}

void TileMapView::onTileFailed(const QString &url)
{
    if (!m_requested.contains(url))
        return;
    m_failed.insert(url);
    update();
}

void TileMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kMapGround));
    paintTiles(painter);
    // Switched on after the tiles: at fractional positions, smoothed tile edges would blend with
    // the ground and show as seams.
    painter.setRenderHint(QPainter::Antialiasing);
    paintOverlays(painter);
    // From here on flyTo animates instead of jumping.
    m_drawn = true;
}

void TileMapView::paintTiles(QPainter &painter)
{
    if (m_template.isEmpty())
        return;
    // The small addend keeps rounding errors from choosing the level below: 15.9999999999 counts
    // as 16.
    const int z = std::clamp(int(std::floor(m_zoom + 1e-9)), 0, int(TileMath::maxZoom));
    // Tiles exist for whole levels and are stretched in between: zoom 15.5 uses level 15 at a
    // scale of about 1.414, so a tile is about 362 pixels wide.
    const double scale = std::pow(2.0, m_zoom - z);
    const double tile = TileMath::tileSize * scale;
    const QPointF centre = TileMath::project(m_center, z) * scale; // world pixels at the view's zoom
    const QPointF topLeft = centre - QPointF(width() / 2.0, height() / 2.0);
    const int count = 1 << z;
    const int x0 = int(std::floor(topLeft.x() / tile));
    // Rows stop at the top and bottom of the world, while columns may run past either side because
    // longitude wraps.
    const int y0 = std::max(0, int(std::floor(topLeft.y() / tile)));
    const int x1 = int(std::floor((topLeft.x() + width()) / tile));
    const int y1 = std::min(count - 1, int(std::floor((topLeft.y() + height()) / tile)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0);
    for (int ty = y0; ty <= y1; ++ty) {
        for (int tx = x0; tx <= x1; ++tx) {
            // The remainder of a negative number is negative in C++, hence the added count: with
            // 16 columns, -1 becomes 15. The target below keeps the unwrapped column, so the tile
            // is drawn where it is seen.
            const int wrapped = ((tx % count) + count) % count;
            const QString url = TileMath::tileUrl(m_template, wrapped, ty, z);
            const QRectF target(tx * tile - topLeft.x(), ty * tile - topLeft.y(), tile, tile);
            const auto found = m_tiles.constFind(url);
            if (found != m_tiles.constEnd()) {
                painter.drawImage(target, *found);
            } else if (m_failed.contains(url)) {
                painter.fillRect(target, QColor::fromRgba(kMapFailedTile));
                painter.setPen(QColor(0, 0, 0, 18));
                painter.drawRect(target.adjusted(0, 0, -1, -1));
            } else if (!m_requested.contains(url) && m_provider) {
                // Recorded before the fetch, so that repaints do not ask again and an answer
                // arriving within the call would still be accepted.
                m_requested.insert(url);
                ++m_requestCount;
                m_provider->fetch(url);
            }
        }
    }
}

// Used for both painting and hit testing. The font must match the one paintOverlays uses for
// labels, or the text would not fit its box.
QRectF TileMapView::labelRect(int index) const
{
    const MapLabel &label = m_layers.labels.at(index);
    const QPointF at = toScreen(label.at);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    const double textWidth = QFontMetricsF(f).horizontalAdvance(label.text);
    // The 34 is 7 of margin, a 16 wide icon, a gap of 4 and 7 of margin; paintOverlays places the
    // icon and text by the same figures.
    const double w = textWidth + 34;
    return QRectF(at.x() - w / 2, at.y() - 14, w, 28);
}

void TileMapView::paintOverlays(QPainter &painter)
{
    for (const MapPolygon &polygon : m_layers.polygons) {
        if (polygon.points.size() < 2)
            continue;
        QPolygonF shape;
        for (const LatLng &p : polygon.points)
            shape << toScreen(p);
        painter.setPen(QPen(polygon.outline, polygon.width));
        painter.setBrush(polygon.fill);
        painter.drawPolygon(shape);
    }
    for (const MapPolyline &line : m_layers.lines) {
        QPolygonF path;
        for (const LatLng &p : line.points)
            path << toScreen(p);
        painter.setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(path);
    }
    if (m_layers.circle && m_layers.circle->radiusMetres > 0) {
        const QPointF at = toScreen(m_layers.circle->centre);
        // Converts metres to pixels at the circle's own latitude: on the equator at zoom 15 a
        // pixel is about 4.78 m, so 100 m becomes about 21 pixels.
        const double r = m_layers.circle->radiusMetres / TileMath::metresPerPixel(m_layers.circle->centre.latitude, m_zoom);
        QColor fill = m_layers.circle->color;
        fill.setAlpha(40);
        QColor edge = m_layers.circle->color;
        edge.setAlpha(150);
        painter.setPen(QPen(edge, 1.5));
        painter.setBrush(fill);
        painter.drawEllipse(at, r, r);
    }
    QFont pinFont = font();
    pinFont.setPixelSize(12);
    pinFont.setBold(true);
    // Later pins cover earlier ones. The number shown is the pin's own, whereas the signals carry
    // its index in the list.
    for (const MapPin &pin : m_layers.pins) {
        const QPointF at = toScreen(pin.at);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(pin.color);
        painter.drawEllipse(at, kMapPinRadius, kMapPinRadius);
        painter.setFont(pinFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(at.x() - kMapPinRadius, at.y() - kMapPinRadius, 2 * kMapPinRadius, 2 * kMapPinRadius),
                         Qt::AlignCenter, QString::number(pin.number));
    }
    for (int i = 0; i < m_layers.labels.size(); ++i) {
        const QRectF box = labelRect(i);
        painter.setPen(QPen(QColor(0xFF166534), 1));
        painter.setBrush(QColor(255, 255, 255, 235));
        painter.drawRoundedRect(box, 8, 8);
        AppIcon::paint(painter, QRectF(box.left() + 7, box.top() + 6, 16, 16), QStringLiteral("landscape"),
                       QColor(0xFF166534));
        painter.setFont(pinFont);
        painter.setPen(QColor(0xFF14532D));
        painter.drawText(box.adjusted(27, 0, -7, 0), Qt::AlignVCenter | Qt::AlignLeft, m_layers.labels.at(i).text);
    }
    if (m_layers.dot) {
        const QPointF at = toScreen(*m_layers.dot);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(QColor(0xFF2563EB));
        painter.drawEllipse(at, 8, 8);
    }
}

int TileMapView::pinAt(const QPointF &screen) const
{
    // Runs backwards so that of overlapping pins the one painted on top wins. The reach is 16
    // pixels, a little beyond the drawn disc.
    for (int i = int(m_layers.pins.size()) - 1; i >= 0; --i) {
        if (QLineF(toScreen(m_layers.pins.at(i).at), screen).length() <= kMapPinRadius + 3)
            return i;
    }
    return -1;
}

int TileMapView::labelAt(const QPointF &screen) const
{
    for (int i = int(m_layers.labels.size()) - 1; i >= 0; --i) {
        if (labelRect(i).contains(screen))
            return i;
    }
    return -1;
}

void TileMapView::mousePressEvent(QMouseEvent *event)
{
    if (m_preview || event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->position();
    m_lastPos = m_pressPos;
    m_pressMoved = false;
    // A pin under the pointer takes the press before panning does. With dragging off, a press on a
    // pin acts like one on the map.
    m_dragPin = m_pinDragging ? pinAt(m_pressPos) : -1;
    if (m_dragPin >= 0) {
        Q_EMIT pinPressed(m_dragPin);
        return;
    }
    m_panning = m_gestures;
}

void TileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_preview)
        return;
    const QPointF pos = event->position();
    // Stays set until the next press, so moving out and back again is not a tap.
    if (QLineF(pos, m_pressPos).length() > kMapTapSlop)
        m_pressMoved = true;
    if (m_dragPin >= 0) {
        // The pin is not moved here: it follows the pointer once the owner passes changed layers
        // to setLayers.
        Q_EMIT pinMoved(m_dragPin, toCoordinate(pos));
        return;
    }
    if (m_panning && m_gestures && m_pressMoved) {
        // The centre moves against the pointer. m_lastPos stays at the press point until the slop
        // is passed, so the first step covers the whole distance and the grabbed spot stays under
        // the pointer.
        const QPointF centre = TileMath::project(m_center, m_zoom) - (pos - m_lastPos);
        m_lastPos = pos;
        setCamera(TileMath::unproject(centre, m_zoom), m_zoom);
    }
}

void TileMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_preview || event->button() != Qt::LeftButton)
        return;
    if (m_dragPin >= 0) {
        const int pin = m_dragPin;
        // The drag is over before the signal goes out, so moves handled during a slot no longer
        // count as dragging. A pin press never ends in a tap.
        m_dragPin = -1;
        Q_EMIT pinReleased(pin);
        return;
    }
    m_panning = false;
    if (m_pressMoved)
        return;
    const int label = labelAt(event->position());
    if (label >= 0) {
        Q_EMIT labelTapped(label);
        return;
    }
    Q_EMIT tapped(toCoordinate(event->position()));
}

void TileMapView::zoomAround(const QPointF &screen, double zoom)
{
    const LatLng anchor = toCoordinate(screen);
    const double next = mapClampZoom(zoom);
    // Keep the coordinate under the pointer where it is.
    const QPointF anchorWorld = TileMath::project(anchor, next);
    // With the pointer 100 pixels right of the middle, zooming in one level moves the centre 50
    // old pixels towards it. At a zoom limit the level is unchanged and the camera stays put.
    const QPointF centre = anchorWorld - (screen - QPointF(width() / 2.0, height() / 2.0));
    setCamera(TileMath::unproject(centre, next), next);
}

void TileMapView::wheelEvent(QWheelEvent *event)
{
    if (m_preview || !m_gestures) {
        // Leaves the wheel to the parent, such as a scroll area around the map.
        event->ignore();
        return;
    }
    // A usual wheel notch is 120, worth half a level; finer devices send less, so 30 gives 0.125.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAround(event->position(), m_zoom + steps * 0.5);
    event->accept();
}

bool TileMapView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture && !m_preview && m_gestures) {
        auto *native = static_cast<QNativeGestureEvent *>(event);
        if (native->gestureType() == Qt::ZoomNativeGesture) {
            // The value is the change in scale, so 0.1 means 1.1 times larger, about 0.14 of a
            // level.
            zoomAround(native->position(), m_zoom + std::log2(1.0 + native->value()));
            return true;
        }
    }
    if (event->type() == QEvent::Gesture && !m_preview && m_gestures) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            const double factor = pinch->scaleFactor();
            // Doubling the scale adds one level and halving it takes one away; the logarithm needs
            // a positive factor.
            if (factor > 0)
                zoomAround(mapFromGlobal(pinch->centerPoint().toPoint()), m_zoom + std::log2(factor));
            return true;
        }
    }
    return QWidget::event(event);
}
