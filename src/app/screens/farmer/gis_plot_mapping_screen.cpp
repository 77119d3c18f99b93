// The GIS boundary mapper: map, toolbar, drawing banner, mapping panel, walk recording and
// the location lock. The save dialog, the plot sheet and the guide are in
// gis_plot_mapping_dialogs.cpp.
#include "screens/farmer/gis_plot_mapping_screen.h"

#include "l10n/app_error_handler.h"
#include "l10n/counted_nouns.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "navigation/screen_navigation.h"
#include "platform/build_settings.h"
#include "screens/imports/plot_import_modal.h"
#include "services/app_state.h"
#include "services/plots/area_calculator.h"
#include "services/plots/gps_accuracy_service.h"
#include "services/plots/gps_location_lock.h"
#include "services/plots/polygon_topology_service.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/map/tile_map_view.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <stdexcept>

// Lets a farmer outline a plot on a tile map, by tapping corners or by walking the edge with GPS,
// and shows saved plots beside the drawing. The state lives in a few flags (drawing, walking,
// closed, collapsed panel, locating), the list of corners and the last known position. Handlers
// change that state and then call refresh, which rebuilds the map layers, toolbar, banner and
// panel from it and places the overlays again. A shape goes from drawing to closed, and only a
// closed one can be saved. Location lookups are coroutines, so they check that the screen still
// exists after a wait before touching it.
Q_LOGGING_CATEGORY(lcGisMapping, "kavendu.gis")

namespace {

constexpr QRgb kGisBlue = AppTheme::Palette::blue600;
constexpr QRgb kGisGreen = AppTheme::Palette::green600;
constexpr QRgb kGisDarkGreen = AppTheme::Palette::green800;
constexpr QRgb kGisBrown = AppTheme::Palette::coffee500;
constexpr QRgb kGisAmber = AppTheme::Palette::amber600;
constexpr QRgb kGisRed = AppTheme::Palette::red600;
constexpr QRgb kGisGrey = AppTheme::Palette::slate500;
constexpr QRgb kGisPurple = AppTheme::Palette::violet600;
const LatLng kGisDefaultCentre{-1.289, 36.82};

// 2.5, or 12.0 for twelve hectares.
QString gisShortestDecimal(double value)
{
    // The shortest 'g' form gives the fewest digits that read back as the same double, so 0.1
    // prints as 0.1 and not as a long tail.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // An exponent form such as 1e-05 is left as it is, because adding .0 after the exponent would
    // spoil the number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

struct GisQuality {
    QString label;
    QColor colour;
    QString value;
};

// Sorts an accuracy radius in metres into a label and colour, where smaller is better. The limits
// belong to the better class: 2.0 is Excellent, 2.1 to 5.0 is Fair and 5.1 is Poor.
GisQuality gisQuality(double accuracy)
{
    // Written as a negated comparison so that NaN lands here together with zero and negative
    // values. All of them mean that no usable accuracy is known yet.
    if (!(accuracy > 0))
        return {QStringLiteral("Searching"), QColor(kGisGrey), QStringLiteral("N/A")};
    const QString value = QStringLiteral("\u00B1") + QString::number(accuracy, 'f', 1) + QStringLiteral("m");
    if (accuracy > 5)
        return {QStringLiteral("Poor"), QColor(kGisRed), value};
    if (accuracy > 2)
        return {QStringLiteral("Fair"), QColor(kGisAmber), value};
    return {QStringLiteral("Excellent"), QColor(kGisGreen), value};
}

QLabel *gisText(const QString &text, int px, int weight, const QColor &colour, QWidget *parent)
{
    return Kit::text(text, {px, weight, colour}, parent, Kit::TextLook::bodyRich);
}

} // namespace

// Builds the widgets in a fixed order: the map comes before the toolbar, banner and panel, which
// are its children, and the state listener and first refresh come last because refresh touches all
// of them.
GisPlotMappingScreen::GisPlotMappingScreen(AppState &state, bool isTabRoot, bool isActiveTab, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_isTabRoot(isTabRoot)
    , m_isActiveTab(isActiveTab)
    , m_lock(std::make_unique<GpsLocationLock>())
{
    AppIcon::ensureResources();
    setObjectName(QStringLiteral("GisPlotMappingScreen"));
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);
    buildAppBar(root);

    m_map = new TileMapView(this);
    m_map->setObjectName(QStringLiteral("gisMap"));
    // This camera holds until a location fix moves it; initLocation then goes to the fix at zoom
    // 16.
    m_map->setCamera(kGisDefaultCentre, 15);
    root->addWidget(m_map, 1);
    Kit::onResize(m_map, this, [this] { layoutOverlays(); });
    connect(m_map, &TileMapView::tapped, this, &GisPlotMappingScreen::onMapTap);
    // The map reports a label by its position among the labels, not among the plots. Plots without
    // points get no label, so they are skipped while counting: with plots A, B (no points) and C,
    // label 1 is C. The order must stay the same as in refreshMap.
    connect(m_map, &TileMapView::labelTapped, this, [this](int index) {
        const QList<PlotItem> plots = m_state.plots();
        int labelled = 0;
        for (const PlotItem &plot : plots) {
            if (plot.points.isEmpty())
                continue;
            // The increment happens after the comparison, so the first labelled plot is compared
            // as 0.
            if (labelled++ == index) {
                showPlotInfo(plot);
                return;
            }
        }
    });
    // Map gestures are off while a pin is held, so that the same drag does not pan the map as
    // well. pinReleased turns them on again without any condition, even if the shape was closed in
    // the meantime.
    connect(m_map, &TileMapView::pinPressed, this, [this](int) {
        if (m_isClosed)
            return;
        m_isDraggingVertex = true;
        m_map->setGesturesEnabled(false);
    });
    connect(m_map, &TileMapView::pinMoved, this, [this](int index, const LatLng &point) {
        // The index is checked against the current list because corners can be removed while a
        // drag is under way, for example by an undo or a clear.
        if (m_isClosed || !m_isDraggingVertex || index < 0 || index >= m_points.size())
            return;
        m_points[index] = point;
        // A full refresh on each move keeps the outline and the area in the panel in step with the
        // dragged corner.
        refresh();
    });
    connect(m_map, &TileMapView::pinReleased, this, [this](int) {
        m_isDraggingVertex = false;
        m_map->setGesturesEnabled(true);
    });
    connect(m_lock.get(), &GpsLocationLock::dotMoved, this, &GisPlotMappingScreen::onDotMoved);

    buildToolbar();
    buildBanner();
    buildPanel();

    // The listener sits in the app state, which this screen does not own, so it holds a guarded
    // pointer that turns null when the screen is destroyed. The destructor also removes the
    // listener.
    QPointer<GisPlotMappingScreen> guard(this);
    m_listener = m_state.addListener([guard] {
        if (guard)
            guard->refresh();
    });
    refresh();
    // A pushed page looks for the location at once. A tab root that is not in front waits until
    // setActiveTab brings it forward, so a hidden tab does not start a GPS lookup.
    if (!m_isTabRoot || m_isActiveTab)
        startInitLocation();
}

GisPlotMappingScreen::~GisPlotMappingScreen()
{
    m_state.removeListener(m_listener);
    // Dropped by hand so that the position stream ends before the rest of the screen is taken
    // down.
    m_walkSubscription.reset();
}

std::optional<LatLng> GisPlotMappingScreen::centroid(const QList<LatLng> &points)
{
    return PolygonTopologyService::centroid(points);
}

// Takes the tab state from a map of page values. A missing "active" key leaves the present state
// alone instead of reading as false.
void GisPlotMappingScreen::applyPageValues(const QVariantMap &values)
{
    const QVariant active = values.value(QStringLiteral("active"));
    if (active.isValid())
        setActiveTab(active.toBool());
}

void GisPlotMappingScreen::setActiveTab(bool active)
{
    // Only the change from inactive to active counts. Passing true twice starts one lookup, while
    // leaving the tab and coming back starts another.
    const bool becameActive = active && !m_isActiveTab;
    m_isActiveTab = active;
    if (becameActive && m_isTabRoot)
        startInitLocation();
}

void GisPlotMappingScreen::buildAppBar(QVBoxLayout *root)
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("gisAppBar"));
    AppTheme::setRole(bar, AppTheme::Role::appBar);
    bar->setFixedHeight(56);
    auto *row = Kit::row(bar, {8, 0, 8, 0}, 4);
    const QColor iconColour = AppTheme::color(AppTheme::Color::primary);
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    // A tab root gets no back button, so m_back has to be tested before use, as refresh does.
    if (!m_isTabRoot) {
        m_back = new QToolButton(bar);
        m_back->setObjectName(QStringLiteral("gisBackButton"));
        m_back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 22, QColor(AppTheme::Palette::slate800)));
        m_back->setAutoRaise(true);
        m_back->setToolTip(QStringLiteral("Back"));
        connect(m_back, &QToolButton::clicked, this, [this] { closeScreen(); });
        // At this point the screen may not be on a navigator yet, which is why refresh works out
        // the visibility again.
        row->addWidget(m_back);
        // Shown once the page sits on a navigator with a page behind it.
        m_back->setVisible(navigator && navigator->canPop());
    }
    auto *title = new QLabel(QStringLiteral("GIS Boundary Mapper"), bar);
    title->setObjectName(QStringLiteral("gisTitle"));
    AppTheme::setRole(title, AppTheme::Role::appBarTitle);
    row->addWidget(title, 1);

    auto *upload = new QToolButton(bar);
    upload->setObjectName(QStringLiteral("gisUploadAction"));
    upload->setIcon(AppIcon::icon(QStringLiteral("upload"), 22, iconColour));
    upload->setToolTip(QStringLiteral("Upload / Paste Coordinates"));
    upload->setAutoRaise(true);
    connect(upload, &QToolButton::clicked, this, [this] {
        PlotImportModal::open(this, m_state);
    });
    row->addWidget(upload);

    m_savedPlots = new QToolButton(bar);
    m_savedPlots->setObjectName(QStringLiteral("gisSavedPlotsAction"));
    m_savedPlots->setIcon(AppIcon::icon(QStringLiteral("layers"), 22, iconColour));
    m_savedPlots->setToolTip(QStringLiteral("Saved Plots"));
    m_savedPlots->setAutoRaise(true);
    // The menu opens on press without a separate arrow, and the style below hides the indicator.
    // The entries are not made here: refreshMap fills the menu again on each refresh.
    m_savedPlots->setPopupMode(QToolButton::InstantPopup);
    m_savedPlots->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(m_savedPlots);
    menu->setObjectName(QStringLiteral("gisSavedPlotsMenu"));
    m_savedPlots->setMenu(menu);
    row->addWidget(m_savedPlots);
    root->addWidget(bar);
}

// Needs m_toolbar and its layout to exist already. Buttons stack in the order of the calls, and
// the text, tooltip and visibility are left to refreshToolbar.
QToolButton *GisPlotMappingScreen::buildToolbarBtn(const QString &objectName, const QString &icon, const QColor &colour)
{
    auto *b = new QToolButton(m_toolbar);
    b->setObjectName(objectName);
    b->setIcon(AppIcon::icon(icon, 22, colour));
    b->setIconSize(QSize(22, 22));
    b->setProperty("kvIcon", icon);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(44, 44);
    b->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { background: white; border: 1px solid %slate200; border-radius: 12px;"
                                    " padding: 6px 10px; color: %slate800; font-size: 13px; font-weight: 600; }"
                                    "QToolButton:pressed { background: %slate100; }")));
    m_toolbar->layout()->addWidget(b);
    // The toolbar buttons share one handler, which tells them apart by comparing pointers with the
    // members.
    connect(b, &QToolButton::clicked, this, [this, b] { tapToolbar(b); });
    return b;
}

void GisPlotMappingScreen::buildToolbar()
{
    m_toolbar = new QWidget(m_map);
    m_toolbar->setObjectName(QStringLiteral("gisToolbar"));
    auto *column = Kit::column(m_toolbar, {0, 0, 0, 0}, 8);
    column->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_helpBtn = buildToolbarBtn(QStringLiteral("gisHelpButton"), QStringLiteral("help"), QColor(kGisPurple));
    m_labelsBtn = buildToolbarBtn(QStringLiteral("gisLabelsButton"), QStringLiteral("label"), QColor(kGisGrey));
    m_locationBtn = buildToolbarBtn(QStringLiteral("gisMyLocationButton"), QStringLiteral("my_location"), QColor(kGisBlue));
    m_modeBtn = buildToolbarBtn(QStringLiteral("gisMapModeButton"), QStringLiteral("map"), QColor(kGisDarkGreen));
    m_drawBtn = buildToolbarBtn(QStringLiteral("gisDrawButton"), QStringLiteral("edit"), QColor(kGisGreen));
    m_walkBtn = buildToolbarBtn(QStringLiteral("gisWalkButton"), QStringLiteral("directions_walk"), QColor(kGisBrown));
    m_undoBtn = buildToolbarBtn(QStringLiteral("gisUndoButton"), QStringLiteral("undo"), QColor(kGisAmber));
    m_closeBtn = buildToolbarBtn(QStringLiteral("gisCloseShapeButton"), QStringLiteral("check_circle"), QColor(kGisGreen));
    m_clearBtn = buildToolbarBtn(QStringLiteral("gisClearButton"), QStringLiteral("close"), QColor(kGisRed));
}

void GisPlotMappingScreen::tapToolbar(QToolButton *button)
{
    // The tooltip shows at once, above the button, for 4 s.
    const QPoint above = button->mapToGlobal(QPoint(0, -button->height() / 2 - 8));
    // The tooltip is read before the action runs, so it names the action just chosen. Read after
    // the refresh, the labels button would already offer the opposite of what was tapped.
    QToolTip::showText(above, button->toolTip(), button, {}, 4000);
    if (button == m_helpBtn) {
        showMappingGuideModal();
    } else if (button == m_labelsBtn) {
        m_showLabels = !m_showLabels;
        refresh();
    } else if (button == m_locationBtn) {
        // While a lookup is running, further taps are ignored; endLocating clears the flag and
        // makes the button work again.
        if (!m_isLocating)
            startFlyToUserLocation();
    } else if (button == m_modeBtn) {
        m_isSatellite = !m_isSatellite;
        refresh();
    } else if (button == m_drawBtn) {
        toggleDrawingMode();
    } else if (button == m_walkBtn) {
        if (m_isWalking)
            stopWalkBoundary();
        else
            startWalkBoundary();
    } else if (button == m_undoBtn) {
        undoLastPoint();
    } else if (button == m_closeBtn) {
        closeBoundary();
    } else if (button == m_clearBtn) {
        clearDrawing();
    }
}

void GisPlotMappingScreen::buildBanner()
{
    m_banner = Kit::styledFrame(m_map, QStringLiteral("gisBanner"), AppTheme::sheet(QStringLiteral("QFrame#gisBanner { background: rgba(255,255,255,240); border: 1px solid %green200;"
                                           " border-radius: 14px; }")));
    auto *row = Kit::row(m_banner, {12, 8, 8, 8}, 8);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerIcon->setFixedSize(22, 22);
    row->addWidget(m_bannerIcon);
    m_bannerText = gisText(QString(), 13, 600, QColor(kGisDarkGreen), m_banner);
    m_bannerText->setObjectName(QStringLiteral("gisBannerText"));
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerText, 1);
    auto *info = new QToolButton(m_banner);
    info->setObjectName(QStringLiteral("gisBannerInfo"));
    info->setIcon(AppIcon::icon(QStringLiteral("info"), 20, QColor(kGisDarkGreen)));
    info->setAutoRaise(true);
    connect(info, &QToolButton::clicked, this, [this] { showMappingGuideModal(); });
    row->addWidget(info);
}

void GisPlotMappingScreen::buildPanel()
{
    m_panel = Kit::styledFrame(m_map, QStringLiteral("gisPanel"), AppTheme::sheet(QStringLiteral("QFrame#gisPanel { background: white; border: 1px solid %slate200; border-radius: 18px; }")));
    // The frame gets an empty column only. refreshPanel puts a new body into this layout whenever
    // the panel has to change.
    Kit::column(m_panel, {14, 10, 14, 12}, 8);
}

QWidget *GisPlotMappingScreen::buildHudMetric(const QString &label, const QString &value, const QColor &colour, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame { background: %slate50; border-radius: 12px; }")));
    auto *column = Kit::column(box, {10, 8, 10, 8}, 2);
    column->addWidget(gisText(label, 11, 500, QColor(kGisGrey), box));
    QLabel *v = gisText(value, 15, 700, AppTheme::readableOn(colour, QColor(AppTheme::Palette::slate50)), box);
    // The label is part of the object name, so the metrics can be told apart, for example
    // gisMetricValue_Area.
    v->setObjectName(QStringLiteral("gisMetricValue_") + label);
    column->addWidget(v);
    return box;
}

// Shows the quality of the last known position and repeats it in the tooltip. At 3.4 m the tooltip
// reads "GPS Quality: Fair (±3.4m)".
QWidget *GisPlotMappingScreen::buildAccuracyMetric(QWidget *parent)
{
    const GisQuality q = gisQuality(m_locationAccuracy);
    auto *box = Kit::styledFrame(parent, QStringLiteral("gisAccuracyMetric"), AppTheme::sheet(QStringLiteral("QFrame#gisAccuracyMetric { background: %slate50; border-radius: 12px; }")));
    auto *column = Kit::column(box, {10, 8, 10, 8}, 2);
    column->addWidget(gisText(QStringLiteral("GPS"), 11, 500, QColor(kGisGrey), box));
    QLabel *label = gisText(q.label, 15, 700, q.colour, box);
    label->setObjectName(QStringLiteral("gisAccuracyLabel"));
    column->addWidget(label);
    QLabel *value = gisText(q.value, 11, 500, QColor(kGisGrey), box);
    value->setObjectName(QStringLiteral("gisAccuracyValue"));
    column->addWidget(value);
    QString shown = q.value;
    // Without an accuracy the box shows N/A, but the tooltip says "Searching..." instead, using
    // the same test as gisQuality.
    if (!(m_locationAccuracy > 0))
        shown = QStringLiteral("Searching...");
    box->setToolTip(QStringLiteral("GPS Quality: ") + q.label + QStringLiteral(" (") + shown + QStringLiteral(")"));
    return box;
}

// Brings the whole screen in line with the state. Handlers change their fields first and call this
// last, and the overlays are placed at the end because their sizes depend on the new texts and
// panel body.
void GisPlotMappingScreen::refresh()
{
    if (m_back) {
        Navigator *navigator = SafeNavigation::navigatorOf(this);
        m_back->setVisible(navigator && navigator->canPop());
    }
    refreshMap();
    refreshToolbar();
    refreshPanel();
    layoutOverlays();
}

// Builds a complete new set of layers from the saved plots and the drawing and hands it over in
// one call, so a removed corner or plot disappears by not being added again.
void GisPlotMappingScreen::refreshMap()
{
    m_map->setTileTemplate(m_isSatellite ? BuildSettings::tileSatelliteTemplate() : BuildSettings::tileStreetTemplate());
    MapLayers layers;
    const QList<PlotItem> plots = m_state.plots();
    for (const PlotItem &plot : plots) {
        if (plot.points.size() >= 2)
            layers.polygons.append(MapPolygon{plot.points, QColor(kGisDarkGreen), QColor(134, 239, 172, 90), 2});
    }
    const QColor drawn = m_isClosed ? QColor(kGisGreen) : QColor(kGisBlue);
    // An open drawing shows pins from the first corner, a line from the second and a filled area
    // from the third. Closing drops the line and turns the outline, fill and later pins from blue
    // to green.
    if (m_points.size() >= 3) {
        QColor fill = drawn;
        fill.setAlpha(60);
        layers.polygons.append(MapPolygon{m_points, drawn, fill, 2.5});
    }
    if (m_points.size() >= 2 && !m_isClosed)
        layers.lines.append(MapPolyline{m_points, QColor(kGisBlue), 3});
    // The accuracy circle needs both a position and a radius above zero, whereas the dot further
    // down is passed on with the position alone.
    if (m_userLocation && m_locationAccuracy > 0)
        layers.circle = MapCircle{*m_userLocation, m_locationAccuracy, QColor(kGisBlue)};
    // Pins are numbered from 1 while the list starts at 0. The first one stays brown in both
    // states, so the start of the outline can be recognised.
    for (int i = 0; i < m_points.size(); ++i)
        layers.pins.append(MapPin{m_points.at(i), i + 1, i == 0 ? QColor(kGisBrown) : drawn});
    // Labels are added in plot order, and the labelTapped handler counts on that order to find the
    // plot again.
    for (const PlotItem &plot : plots) {
        // A plot without points has no centre and no label.
        if (const std::optional<LatLng> centre = centroid(plot.points))
            layers.labels.append(MapLabel{*centre, plot.name});
    }
    layers.dot = m_userLocation;
    m_map->setLayers(layers);
    // Corners of a closed shape are fixed. The pin handlers in the constructor test the same flag.
    m_map->setPinDraggingEnabled(!m_isClosed);

    // The saved plots menu.
    m_savedPlots->setVisible(!plots.isEmpty());
    QMenu *menu = m_savedPlots->menu();
    // Clearing deletes the actions owned by the menu, and a QWidgetAction takes its default widget
    // with it, so rows do not pile up from one refresh to the next.
    menu->clear();
    for (const PlotItem &plot : plots) {
        // Name above "area Ha · tenure"; a button, so a click in the row chooses it.
        auto *entry = new QPushButton(plot.name + QLatin1Char('\n') + gisShortestDecimal(plot.area) + QStringLiteral(" Ha \u00B7 ")
                                          + plot.tenureType,
                                      menu);
        entry->setObjectName(QStringLiteral("gisSavedPlotEntry"));
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 16px; border: none; color: %slate800;"
                                            " font-size: 13px; min-width: 200px; }"
                                            "QPushButton:hover { background: %slate100; }")));
        auto *action = new QWidgetAction(menu);
        action->setDefaultWidget(entry);
        action->setText(plot.name);
        // The handler keeps the id and looks the plot up when the row is clicked, so it shows
        // current data and does nothing if the plot has gone by then.
        const QString id = plot.id;
        connect(entry, &QPushButton::clicked, this, [this, menu, id] {
            // The click goes to the embedded button and not to the menu's own action handling, so
            // the menu has to be closed explicitly.
            menu->close();
            const std::optional<PlotItem> chosen = m_state.plotById(id);
            if (!chosen)
                return;
            showPlotInfo(*chosen);
            if (const std::optional<LatLng> centre = centroid(chosen->points))
                animatedMove(*centre);
        });
        menu->addAction(action);
    }
}

void GisPlotMappingScreen::refreshToolbar()
{
    struct Face {
        QToolButton *button;
        QString label;
        QString tooltip;
        bool shown;
    };
    const bool hasPoints = !m_points.isEmpty();
    // One row per button, with the label, tooltip and visibility that fit the present state.
    // Outside drawing the first five show. With three corners in an open drawing all nine show,
    // and closing the shape hides Undo and Close but keeps Clear.
    const Face faces[] = {
        {m_helpBtn, QStringLiteral("Help Guide"), QStringLiteral("Mapping Guide: Tap for help with mapping tools"), true},
        {m_labelsBtn, m_showLabels ? QStringLiteral("Hide Labels") : QStringLiteral("Show Labels"),
         m_showLabels ? QStringLiteral("Hide Button Labels") : QStringLiteral("Show Button Labels"), true},
        {m_locationBtn, QStringLiteral("My Location"), QStringLiteral("My Location: Center map on your current position"), true},
        {m_modeBtn, m_isSatellite ? QStringLiteral("Street Map") : QStringLiteral("Satellite Map"),
         m_isSatellite ? QStringLiteral("Switch to Street Map View") : QStringLiteral("Switch to Satellite Photo View"), true},
        {m_drawBtn, m_isDrawing ? QStringLiteral("Cancel Draw") : QStringLiteral("Draw Boundary"),
         m_isDrawing ? QStringLiteral("Cancel Draw: Exit drawing mode") : QStringLiteral("Draw Boundary: Tap map to place corner pins"),
         true},
        {m_walkBtn, m_isWalking ? QStringLiteral("Stop Walk") : QStringLiteral("Walk Boundary"),
         m_isWalking ? QStringLiteral("Stop Walk: Pause or finish walking boundary")
                     : QStringLiteral("Walk Boundary: Auto-record path as you walk"),
         m_isDrawing},
        {m_undoBtn, QStringLiteral("Undo Corner"), QStringLiteral("Undo Corner: Remove last placed corner pin"),
         m_isDrawing && hasPoints && !m_isClosed},
        {m_closeBtn, QStringLiteral("Close Shape"), QStringLiteral("Close Boundary: Seal polygon shape & calculate area"),
         m_isDrawing && m_points.size() >= 3 && !m_isClosed},
        {m_clearBtn, QStringLiteral("Clear All"), QStringLiteral("Clear All: Erase all boundary points"), m_isDrawing && hasPoints},
    };
    for (const Face &f : faces) {
        f.button->setText(f.label);
        f.button->setToolTip(f.tooltip);
        f.button->setToolButtonStyle(m_showLabels ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        f.button->setVisible(f.shown);
    }
    const QString locationIcon = m_isLocating ? QStringLiteral("hourglass") : QStringLiteral("my_location");
    m_locationBtn->setIcon(AppIcon::icon(locationIcon, 22, QColor(kGisBlue)));
    m_locationBtn->setProperty("kvIcon", locationIcon);
    m_drawBtn->setIcon(AppIcon::icon(m_isDrawing ? QStringLiteral("close") : QStringLiteral("edit"), 22, QColor(kGisGreen)));
    // Labels and visibility have just changed, so the toolbar's size is worked out again before
    // layoutOverlays uses it.
    m_toolbar->adjustSize();

    m_banner->setVisible(m_isDrawing);
    QString text = QStringLiteral("Tap map to drop corners. Drag pins to adjust.");
    // Walking and closed do not hold together: starting a walk clears the closed flag, and
    // closeBoundary stops the walk before setting it.
    if (m_isWalking)
        text = QStringLiteral("Walking boundary... GPS is recording your path.");
    else if (m_isClosed)
        text = QStringLiteral("Boundary closed! Tap \"Save\" below.");
    m_bannerText->setText(text);
    m_bannerIcon->setPixmap(AppIcon::pixmap(m_isWalking ? QStringLiteral("directions_walk") : QStringLiteral("edit"), 22,
                                            QColor(kGisDarkGreen)));
}

void GisPlotMappingScreen::setHudCollapsed(bool collapsed)
{
    m_isHudCollapsed = collapsed;
    refreshPanel();
    layoutOverlays();
}

// Throws the old panel body away and builds a new one, or none outside drawing mode. Since this
// happens on each refresh, an opened list of vertices is folded again afterwards.
void GisPlotMappingScreen::refreshPanel()
{
    m_panel->setVisible(m_isDrawing);
    if (m_panelBody) {
        // The call can come from a click on the toggle or Cancel button inside this very body, so
        // deleting it at once would destroy the sender during its own signal. Hiding it first
        // makes the layout leave it out of the measurements until it is deleted.
        m_panelBody->hide();
        m_panelBody->deleteLater();
        m_panelBody = nullptr;
    }
    if (!m_isDrawing)
        return;
    const double area = AreaCalculator::calculateGeodesicArea(m_points);
    const QString areaText = QString::number(area, 'f', 2) + QStringLiteral(" Ha");
    m_panelBody = new QWidget(m_panel);
    auto *column = Kit::column(m_panelBody, {0, 0, 0, 0}, 8);
    auto *head = Kit::row(nullptr, 8);
    auto *toggle = new QToolButton(m_panelBody);
    toggle->setObjectName(QStringLiteral("gisPanelToggle"));
    toggle->setAutoRaise(true);
    toggle->setIcon(AppIcon::icon(m_isHudCollapsed ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 20,
                                  QColor(kGisGrey)));
    connect(toggle, &QToolButton::clicked, this, [this] { setHudCollapsed(!m_isHudCollapsed); });
    // The collapsed panel is a single line without Save and Cancel; those buttons exist only in
    // the expanded form.
    if (m_isHudCollapsed) {
        QLabel *summary = gisText(QStringLiteral("Vertices: ") + QString::number(m_points.size()) + QStringLiteral("  |  Area: ")
                                      + areaText,
                                  14, 600, QColor(AppTheme::Palette::slate800), m_panelBody);
        summary->setObjectName(QStringLiteral("gisPanelSummary"));
        head->addWidget(summary, 1);
        head->addWidget(toggle);
        column->addLayout(head);
    } else {
        QLabel *title = gisText(QStringLiteral("Mapping Details"), 15, 700, QColor(AppTheme::Palette::slate800), m_panelBody);
        title->setObjectName(QStringLiteral("gisPanelTitle"));
        head->addWidget(title, 1);
        head->addWidget(toggle);
        column->addLayout(head);
        auto *metrics = Kit::row(nullptr, 8);
        metrics->addWidget(buildHudMetric(QStringLiteral("Vertices"), L10n::titledCountOf(nullptr, m_points.size(), L10n::Noun::point),
                                          QColor(kGisBlue), m_panelBody), 1);
        metrics->addWidget(buildHudMetric(QStringLiteral("Area"), areaText, QColor(kGisGreen), m_panelBody), 1);
        metrics->addWidget(buildAccuracyMetric(m_panelBody), 1);
        column->addLayout(metrics);
        if (!m_points.isEmpty()) {
            auto *fold = new QToolButton(m_panelBody);
            fold->setObjectName(QStringLiteral("gisVerticesFold"));
            fold->setText(QStringLiteral("Show Vertices Coordinates"));
            fold->setCheckable(true);
            fold->setAutoRaise(true);
            fold->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { color: %green700; font-size: 13px; font-weight: 600; }")));
            column->addWidget(fold);
            auto *listBody = new QWidget;
            auto *list = Kit::column(listBody, {4, 0, 4, 0}, 2);
            for (int i = 0; i < m_points.size(); ++i) {
                const LatLng &p = m_points.at(i);
                list->addWidget(gisText(QStringLiteral("Vertex ") + QString::number(i + 1) + QStringLiteral(": ")
                                            + QString::number(p.latitude, 'f', 6) + QStringLiteral(", ")
                                            + QString::number(p.longitude, 'f', 6),
                                        12, 400, QColor(AppTheme::Palette::slate700), listBody));
            }
            QScrollArea *scroll = Kit::scroll(listBody, m_panelBody);
            scroll->setObjectName(QStringLiteral("gisVertexList"));
            scroll->setMaximumHeight(120);
            scroll->setVisible(false);
            // Opening or folding the list changes the height of the panel, and since the panel is
            // placed by hand, it has to be measured again here.
            connect(fold, &QToolButton::toggled, this, [this, scroll](bool on) {
                scroll->setVisible(on);
                layoutOverlays();
            });
            column->addWidget(scroll);
        }
        auto *buttons = Kit::row(nullptr, 10);
        QPushButton *cancel = Kit::iconCaptionButton(QStringLiteral("Cancel"), AppTheme::Role::secondaryButton, QString(), m_panelBody);
        cancel->setObjectName(QStringLiteral("gisPanelCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { clearDrawing(); });
        QPushButton *save = Kit::iconCaptionButton(QStringLiteral("Save"), AppTheme::Role::primaryButton, QString(), m_panelBody);
        save->setObjectName(QStringLiteral("gisPanelSave"));
        // Save needs a closed shape and no save in progress. The body is rebuilt on refresh, so
        // the button follows these flags only after one.
        save->setEnabled(m_isClosed && !m_points.isEmpty() && !m_saving);
        connect(save, &QPushButton::clicked, this, [this] { showSavePlotDialog(); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(save, 1);
        column->addLayout(buttons);
    }
    m_panel->layout()->addWidget(m_panelBody);
    // A new child widget starts hidden and layouts skip hidden widgets, so it must be shown before
    // layoutOverlays measures the panel.
    m_panelBody->show();
}

// Places the toolbar, banner and panel by hand, because they float over the map and are in no
// layout of it. On a map 400 wide with a toolbar of 60, the toolbar starts at 328 and the banner
// runs from 12 to 316, which leaves a gap of 12.
void GisPlotMappingScreen::layoutOverlays()
{
    if (!m_map)
        return;
    const int w = m_map->width();
    const int h = m_map->height();
    m_toolbar->adjustSize();
    const QSize tb = m_toolbar->sizeHint();
    m_toolbar->setGeometry(w - tb.width() - 12, 12, tb.width(), std::min(tb.height(), h - 24));
    m_toolbar->raise();
    const int bannerWidth = std::max(160, w - tb.width() - 36);
    // The banner text wraps, so its height depends on the width it gets. heightForWidth returns -1
    // when a widget has no such dependence, and then the size hint is used.
    m_banner->setGeometry(12, 12, bannerWidth, m_banner->heightForWidth(bannerWidth) > 0
                                                   ? m_banner->heightForWidth(bannerWidth)
                                                   : m_banner->sizeHint().height());
    // The panel keeps 12 on both sides up to a width of 560 and is centred beyond that: 376 wide
    // on a map of 400, and 560 wide starting at 120 on a map of 800.
    const int panelWidth = std::min(w - 24, 560);
    if (m_panelBody)
        m_panel->layout()->activate();
    const int panelHeight = m_panel->heightForWidth(panelWidth) > 0 ? m_panel->heightForWidth(panelWidth)
                                                                     : m_panel->sizeHint().height();
    // The panel stands clear of the snack bars that show at the bottom of the window.
    m_panel->setGeometry((w - panelWidth) / 2, std::max(12, h - panelHeight - 84), panelWidth, panelHeight);
    m_panel->raise();
}

void GisPlotMappingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placed once directly and once more from the event loop, which picks up sizes that settle
    // only after this event has been handled.
    QTimer::singleShot(0, this, [guard = QPointer<GisPlotMappingScreen>(this)] {
        if (guard)
            guard->layoutOverlays();
    });
    layoutOverlays();
}

// ---- Drawing ----

void GisPlotMappingScreen::toggleDrawingMode()
{
    // Turning drawing on or off both end with an empty, open outline and a collapsed panel, so
    // cancelling discards the corners. A walk is stopped first so that no more fixes arrive.
    if (m_isDrawing) {
        if (m_isWalking)
            stopWalkBoundary();
        m_isDrawing = false;
    } else {
        m_isDrawing = true;
    }
    m_isClosed = false;
    m_isHudCollapsed = true;
    m_points.clear();
    refresh();
}

void GisPlotMappingScreen::onMapTap(const LatLng &point)
{
    // Taps count only in an open drawing, and not during a walk, so the recorded path holds GPS
    // fixes alone.
    if (!m_isDrawing || m_isClosed || m_isWalking)
        return;
    m_points.append(point);
    refresh();
}

void GisPlotMappingScreen::undoLastPoint()
{
    // A closed shape cannot be undone corner by corner; it can be cleared or left through the draw
    // button.
    if (m_points.isEmpty() || m_isClosed)
        return;
    m_points.removeLast();
    refresh();
}

// Drops the corners and also leaves drawing mode, so the banner and panel disappear. Both the
// toolbar's Clear button and the panel's Cancel button end here.
void GisPlotMappingScreen::clearDrawing()
{
    if (m_isWalking)
        stopWalkBoundary();
    m_points.clear();
    m_isClosed = false;
    m_isDrawing = false;
    m_isHudCollapsed = true;
    refresh();
}

// Checks the outline before changing anything, so a refused shape stays open for editing and a
// walk in progress goes on. On success the panel expands, which brings the Save button into view.
void GisPlotMappingScreen::closeBoundary()
{
    if (m_points.size() < 3) {
        Kit::notice(this, QStringLiteral("Please map at least 3 boundary vertices."), AppSnackBar::Tone::warning,
                    QStringLiteral("farmerSnackBar"));
        return;
    }
    // Crossing segments, as in a figure of eight, enclose no single clear area, so such an outline
    // is refused.
    if (PolygonTopologyService::isSelfIntersecting(m_points)) {
        Kit::notice(this, QStringLiteral("Warning: Polygon has crossing segments! Adjust vertices before closing."),
                    AppSnackBar::Tone::error, QStringLiteral("farmerSnackBar"));
        return;
    }
    if (m_isWalking)
        stopWalkBoundary();
    m_isClosed = true;
    m_isHudCollapsed = false;
    refresh();
}

// Starts recording with an empty outline, so corners placed before are dropped. Turns drawing mode
// on as well, since the banner and panel depend on it.
void GisPlotMappingScreen::startWalkBoundary()
{
    m_isWalking = true;
    m_isDrawing = true;
    m_isClosed = false;
    m_points.clear();
    // The last known position becomes the first corner only if it is accurate enough; otherwise
    // the path begins with the first accepted fix.
    if (m_userLocation && m_locationAccuracy > 0 && m_locationAccuracy <= GpsAccuracyService::accurateFixMeters)
        m_points.append(*m_userLocation);
    m_lock->setWalking(true);
    // Ends an earlier stream before a new one is opened, so that fixes are not recorded twice.
    m_walkSubscription.reset();
    if (Geolocation *geo = Geolocation::current()) {
        PositionStreamSettings settings;
        settings.accuracy = LocationAccuracy::high;
        // Asks for updates after 3 m of movement, which keeps someone standing still from adding
        // corner after corner.
        settings.distanceFilterMeters = 3;
        m_walkSubscription = geo->positionStream(settings);
        if (m_walkSubscription)
            connect(m_walkSubscription.get(), &PositionStream::positionReceived, this, &GisPlotMappingScreen::onWalkFix);
    }
    refresh();
}

// Ends the recording but keeps the corners and drawing mode, so the path can still be undone,
// dragged or closed.
void GisPlotMappingScreen::stopWalkBoundary()
{
    m_walkSubscription.reset();
    m_isWalking = false;
    m_lock->setWalking(false);
    refresh();
}

void GisPlotMappingScreen::onWalkFix(const PositionFix &fix)
{
    if (!m_isWalking || !GpsAccuracyService::isAccurateFix(fix))
        return; // worse than 5 m: dropped without a message
    const LatLng point{fix.latitude, fix.longitude};
    // An accepted fix serves as a corner and as the new position of the dot, and the camera
    // follows it at the zoom the user has chosen.
    m_points.append(point);
    m_userLocation = point;
    m_locationAccuracy = fix.accuracy;
    m_map->setCamera(point, m_map->zoom());
    refresh();
}

// ---- Location ----

void GisPlotMappingScreen::setDot(const PositionFix &fix)
{
    m_userLocation = LatLng{fix.latitude, fix.longitude};
    m_locationAccuracy = fix.accuracy;
}

void GisPlotMappingScreen::onDotMoved(const PositionFix &anchor)
{
    // During a walk onWalkFix moves the dot, so updates from the lock are ignored and the two
    // sources do not pull it back and forth.
    if (m_isWalking)
        return;
    setDot(anchor);
    refresh();
}

void GisPlotMappingScreen::startInitLocation()
{
    initLocation();
}

void GisPlotMappingScreen::startFlyToUserLocation()
{
    flyToUserLocation();
}

// Looks for the position without being asked. If access is not granted it ends silently, and the
// locating flag is set only after that check, so the button does not show the hourglass for a
// refused lookup.
QCoro::Task<> GisPlotMappingScreen::initLocation()
{
    QPointer<GisPlotMappingScreen> guard(this);
    ++m_lockRuns;
    const GpsLocationAccess access = co_await GpsLocationLock::checkAccess();
    // The screen may have been destroyed during the wait, so the guard is tested before any member
    // is used.
    if (!guard || access != GpsLocationAccess::granted)
        co_return;
    m_isLocating = true;
    refreshToolbar();
    std::optional<PositionFix> fix;
    // The exception comes back as a value and the fix through the second argument, so one path
    // below handles both outcomes.
    const std::exception_ptr failure = co_await Awaited::failureOf(m_lock->getAccurateLocationFix(), fix);
    if (!guard)
        co_return;
    if (endLocating(fix)) {
        m_map->setCamera(*m_userLocation, 16);
        co_return;
    }
    reportNoFix(failure, QStringLiteral("getGpsLocation"), QStringLiteral("initial location lock"));
}

// Runs when the user taps the location button. Unlike initLocation it sets the locating flag
// before the access check, which blocks a second tap right away, and it turns refused access into
// a failure to report.
QCoro::Task<> GisPlotMappingScreen::flyToUserLocation()
{
    QPointer<GisPlotMappingScreen> guard(this);
    m_isLocating = true;
    refreshToolbar();
    std::exception_ptr failure;
    std::optional<PositionFix> fix;
    const GpsLocationAccess access = co_await GpsLocationLock::checkAccess();
    if (!guard)
        co_return;
    if (access == GpsLocationAccess::servicesOff) {
        failure = std::make_exception_ptr(LocationServiceDisabledError());
    } else if (access == GpsLocationAccess::denied) {
        failure = std::make_exception_ptr(std::runtime_error("Location permission denied"));
    } else {
        failure = co_await Awaited::failureOf(m_lock->getAccurateLocationFix(), fix);
        if (!guard)
            co_return;
    }
    if (endLocating(fix)) {
        // endLocating returned true, so the position has just been set and can be dereferenced.
        animatedMove(*m_userLocation);
        co_return;
    }
    reportNoFix(failure, QStringLiteral("flyToGpsLocation"), QStringLiteral("recenter"));
}

void GisPlotMappingScreen::reportNoFix(const std::exception_ptr &failure, const QString &operation, const QString &lock)
{
    // With no dot on the map the user is told about the failure. If an earlier position exists it
    // stays in place and the failure goes to the log only.
    if (!m_userLocation) {
        AppSnackBar::showError(this, AppErrorHandler::parse(failure, operation));
        return;
    }
    qCInfo(lcGisMapping).noquote() << QStringLiteral("[GisPlotMappingScreen] GPS ") + lock
            + QStringLiteral(" unavailable; retaining the last stable dot: ") + AppState::describe(failure);
}

// Common end of both lookups: clears the flag, stores a fix if there is one and refreshes even
// without one, so that the hourglass goes away. True means m_userLocation now holds the new fix.
bool GisPlotMappingScreen::endLocating(const std::optional<PositionFix> &fix)
{
    m_isLocating = false;
    if (fix)
        setDot(*fix);
    refresh();
    return fix.has_value();
}

void GisPlotMappingScreen::animatedMove(const LatLng &point)
{
    m_map->flyTo(point, TileMapView::flyZoom);
}

void GisPlotMappingScreen::closeScreen()
{
    ScreenNavigation::popIfPossible(this);
}
