#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class QVariantAnimation;
class TileProvider;

// What a map view draws over its tiles, bottom to top.
struct MapPolygon {
    QList<LatLng> points;
    QColor outline;
    QColor fill;
    qreal width = 2;
};
struct MapPolyline {
    QList<LatLng> points;
    QColor color;
    qreal width = 3;
};
struct MapCircle {
    LatLng centre;
    double radiusMetres = 0;
    QColor color;
};
struct MapPin {
    LatLng at;
    int number = 0;
    QColor color;
};
struct MapLabel {
    LatLng at;
    QString text;
};
struct MapLayers {
    QList<MapPolygon> polygons;
    QList<MapPolyline> lines;
    std::optional<MapCircle> circle;
    QList<MapPin> pins;
    QList<MapLabel> labels;
    std::optional<LatLng> dot;
};

// A slippy map: XYZ raster tiles (Web Mercator) from a tile provider, overlays painted with
// QPainter, pan, wheel and pinch zoom (zoom 4 to 19), taps, pin dragging and an animated
// fly-to. A failed tile draws a neutral square and is asked for again after the next move;
// with an empty template the overlays lie on a plain ground. A preview map takes no input.
class TileMapView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int flyDurationMs = 500;
    static constexpr double flyZoom = 17;

    explicit TileMapView(QWidget *parent = nullptr);
    ~TileMapView() override;

    // The provider defaults to the application's shared network provider.
    void setTileProvider(TileProvider *provider);
    TileProvider *tileProvider() const;
    void setTileTemplate(const QString &urlTemplate);
    QString tileTemplate() const { return m_template; }

    void setLayers(const MapLayers &layers);
    const MapLayers &layers() const { return m_layers; }

    LatLng center() const { return m_center; }
    double zoom() const { return m_zoom; }
    // Moves the camera at once (the zoom is kept within 4 to 19).
    void setCamera(const LatLng &center, double zoom);
    // Animates latitude, longitude and zoom over 500 ms, ease-in-out, to `zoom`. Before the
    // map has been drawn the camera jumps.
    void flyTo(const LatLng &target, double zoom = flyZoom);
    QVariantAnimation *flyAnimation() const { return m_fly; }
    bool hasBeenDrawn() const { return m_drawn; }

    QPointF toScreen(const LatLng &point) const;
    LatLng toCoordinate(const QPointF &screen) const;

    void setGesturesEnabled(bool enabled) { m_gestures = enabled; }
    bool gesturesEnabled() const { return m_gestures; }
    void setPinDraggingEnabled(bool enabled) { m_pinDragging = enabled; }
    void setPreview(bool preview);
    bool isPreview() const { return m_preview; }

    // Tile addresses asked for so far (for the tile tests).
    int tileRequests() const { return m_requestCount; }
    int loadedTiles() const { return int(m_tiles.size()); }
    int failedTiles() const { return int(m_failed.size()); }

Q_SIGNALS:
    void tapped(const LatLng &point);
    void pinPressed(int index);
    void pinMoved(int index, const LatLng &point);
    void pinReleased(int index);
    void labelTapped(int index);
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void paintTiles(QPainter &painter);
    void paintOverlays(QPainter &painter);
    void onTileLoaded(const QString &url, const QImage &image);
    void onTileFailed(const QString &url);
    void zoomAround(const QPointF &screen, double zoom);
    int pinAt(const QPointF &screen) const;
    int labelAt(const QPointF &screen) const;
    QRectF labelRect(int index) const;
    void moved();

    QPointer<TileProvider> m_provider;
    QString m_template;
    MapLayers m_layers;
    LatLng m_center{-1.289, 36.82};
    double m_zoom = 15;
    QHash<QString, QImage> m_tiles;
    QSet<QString> m_failed;
    QSet<QString> m_requested;
    int m_requestCount = 0;
    QVariantAnimation *m_fly = nullptr;
    bool m_drawn = false;
    bool m_gestures = true;
    bool m_pinDragging = true;
    bool m_preview = false;
    int m_dragPin = -1;
    bool m_panning = false;
    bool m_pressMoved = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
};
