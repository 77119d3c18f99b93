#pragma once

#include "platform/geolocation.h"
#include "services/plots/plot_item.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class AppState;
class GpsLocationLock;
class TileMapView;

// The GIS boundary mapper: the farmer's saved plots on a satellite or street map, drawing
// a boundary by tapping corners (pins can be dragged until the shape is closed) or by
// walking it with accurate GPS fixes, closing it, and saving it as a plot. A tab root has
// no back arrow and stays open after a save; a pushed page closes itself.
class GisPlotMappingScreen : public QWidget
{
    Q_OBJECT
public:
    GisPlotMappingScreen(AppState &state, bool isTabRoot, bool isActiveTab, QWidget *parent = nullptr);
    ~GisPlotMappingScreen() override;

    bool isTabRoot() const { return m_isTabRoot; }
    bool isActiveTab() const { return m_isActiveTab; }

    // The shell hands new values when the tab changes; becoming the active tab runs the
    // start-up lock again.
    Q_INVOKABLE void applyPageValues(const QVariantMap &values);
    void setActiveTab(bool active);

    // Drawing.
    void toggleDrawingMode();
    void onMapTap(const LatLng &point);
    void undoLastPoint();
    void clearDrawing();
    void closeBoundary();
    void startWalkBoundary();
    void stopWalkBoundary();

    // Location.
    QCoro::Task<> initLocation();
    QCoro::Task<> flyToUserLocation();
    void animatedMove(const LatLng &point);

    // Dialogs and sheets.
    void showSavePlotDialog();
    void showPlotInfo(const PlotItem &plot);
    void showMappingGuideModal();

    // The plain centre of a boundary; none without points.
    static std::optional<LatLng> centroid(const QList<LatLng> &points);

    const QList<LatLng> &points() const { return m_points; }
    bool isDrawing() const { return m_isDrawing; }
    bool isClosed() const { return m_isClosed; }
    bool isWalking() const { return m_isWalking; }
    bool isSatellite() const { return m_isSatellite; }
    bool isLocating() const { return m_isLocating; }
    std::optional<LatLng> userLocation() const { return m_userLocation; }
    double locationAccuracy() const { return m_locationAccuracy; }
    TileMapView *map() const { return m_map; }
    GpsLocationLock &lock() { return *m_lock; }
    int initialLockRuns() const { return m_lockRuns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildAppBar(QVBoxLayout *root);
    void buildToolbar();
    void buildBanner();
    void buildPanel();
    QToolButton *buildToolbarBtn(const QString &objectName, const QString &icon, const QColor &color);
    QWidget *buildHudMetric(const QString &label, const QString &value, const QColor &color, QWidget *parent);
    QWidget *buildAccuracyMetric(QWidget *parent);
    void tapToolbar(QToolButton *button);
    void refresh();
    void refreshMap();
    void refreshToolbar();
    void refreshPanel();
    void layoutOverlays();
    void onWalkFix(const PositionFix &fix);
    void onDotMoved(const PositionFix &anchor);
    void setDot(const PositionFix &fix);
    // The end of a location request: the dot moved to `fix` when one came (true), and the
    // page refreshed either way.
    bool endLocating(const std::optional<PositionFix> &fix);
    // A lock (`operation`) that gave no fix: with no dot yet the farmer is told why; with
    // one the dot stays and the failure of the `lock` is only logged.
    void reportNoFix(const std::exception_ptr &failure, const QString &operation, const QString &lock);
    void setHudCollapsed(bool collapsed);
    QCoro::Task<> savePlot(QPointer<QWidget> dialog, QString name, QString tenure, QList<LatLng> points, double area);
    void startInitLocation();
    void startFlyToUserLocation();
    void closeScreen();

    AppState &m_state;
    bool m_isTabRoot;
    bool m_isActiveTab;
    quint64 m_listener = 0;

    QList<LatLng> m_points;
    bool m_isDrawing = false;
    bool m_isClosed = false;
    bool m_isWalking = false;
    bool m_isSatellite = true;
    bool m_isDraggingVertex = false;
    bool m_isHudCollapsed = true;
    bool m_showLabels = false;
    bool m_isLocating = false;
    std::optional<LatLng> m_userLocation;
    double m_locationAccuracy = 0;
    std::unique_ptr<PositionStream> m_walkSubscription;
    std::unique_ptr<GpsLocationLock> m_lock;
    int m_lockRuns = 0;

    TileMapView *m_map = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_savedPlots = nullptr;
    QWidget *m_toolbar = nullptr;
    QToolButton *m_helpBtn = nullptr;
    QToolButton *m_labelsBtn = nullptr;
    QToolButton *m_locationBtn = nullptr;
    QToolButton *m_modeBtn = nullptr;
    QToolButton *m_drawBtn = nullptr;
    QToolButton *m_walkBtn = nullptr;
    QToolButton *m_undoBtn = nullptr;
    QToolButton *m_closeBtn = nullptr;
    QToolButton *m_clearBtn = nullptr;
    QFrame *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    QLabel *m_bannerText = nullptr;
    QFrame *m_panel = nullptr;
    QWidget *m_panelBody = nullptr;
    bool m_saving = false;
};
