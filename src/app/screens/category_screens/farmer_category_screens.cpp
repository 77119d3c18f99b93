/*
 * Builds the farmer's category pages for farm activities, harvest and trade, land and mapping, and
 * compliance. The shared base makes the frame: an optional top bar and a scrolling column of
 * limited width. Each page fills that column in build() and sizes its tile grids in applyGrids().
 * A page's constructor calls rebuild() for the first fill, and the listener on the app state calls
 * it again on changes, so counts and statuses in the texts are read afresh each time. Taps open
 * routes, switch the desktop view or tab, or show a dialog.
 */
#include "screens/category_screens/farmer_category_screens.h"

#include "l10n/counted_nouns.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "navigation/screen_navigation.h"
#include "screens/auth/gate_dialogs.h"
#include "screens/category_screens/category_tiles.h"
#include "screens/farmer/add_activity_sheet.h"
#include "screens/imports/plot_import_modal.h"
#include "services/app_state.h"
#include "services/farmer/farmer_home_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/scroll_slack.h"
#include "widgets/shell/category_feature_tile.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// The tile is created without a parent and has to be passed to CategoryTileGrid::addTile(), which
// adopts it. Give either a picture or an icon name; the icon is painted only when there is no
// picture to draw.
CategoryActionTile *categoryTile(const QString &title, const QString &subtitle, const QString &picture, const QString &icon,
                                 QRgb accent, bool logs, std::function<void()> onTap)
{
    CategoryActionTile::Spec spec;
    spec.title = title;
    spec.subtitle = subtitle;
    spec.picture = picture;
    spec.icon = icon;
    spec.accent = QColor::fromRgba(accent);
    spec.logs = logs;
    spec.onTap = std::move(onTap);
    return new CategoryActionTile(spec);
}

// Unlike categoryTile(), this takes the parent directly, because the result goes straight into the
// page's column and no grid adopts it. The badge text and its colour become the tag of the tile,
// separate from the accent.
CategoryFeatureTile *categorySummary(const QString &title, const QString &description, const QString &icon, const QColor &accent,
                                     const QString &badge, const QColor &badgeColor, std::function<void()> onTap, QWidget *parent)
{
    CategoryFeatureTile::Spec spec;
    spec.title = title;
    spec.description = description;
    spec.icon = icon;
    spec.accentColor = accent;
    spec.onTap = std::move(onTap);
    spec.tagText = badge;
    spec.tagColor = badgeColor;
    return new CategoryFeatureTile(spec, parent);
}

void categoryPopToFirst(QWidget *context)
{
    // Looked up once, before the loop, since the pops can remove the very route that context
    // belongs to; context is not used after this line. Without a navigator nothing happens.
    Navigator *nav = SafeNavigation::navigatorOf(context);
    while (nav && nav->canPop())
        nav->pop();
}

} // namespace

// ---- The frame -----------------------------------------------------------------------------------

FarmerCategoryScreen::FarmerCategoryScreen(AppState &state, const QString &objectName, const QString &title, bool withAppBar,
                                           int maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_withAppBar(withAppBar)
{
    setObjectName(objectName);
    AppIcon::ensureResources();
    auto *outer = Kit::column(this, {0, 0, 0, 0}, 0);
    // An embedded page is created without the bar, so it has no title row and no back button of
    // its own.
    if (withAppBar) {
        QPushButton *back = nullptr;
        const Kit::TopBar top =
            Kit::topBar(title, this, {.objectName = QStringLiteral("kycTopBar"), .back = Kit::BackButton::icon});
        QFrame *bar = top.bar;
        back = top.back;
        // These names replace the one passed to topBar(), so style rules and lookups must use the
        // category names.
        bar->setObjectName(QStringLiteral("categoryAppBar"));
        back->setObjectName(QStringLiteral("categoryBackButton"));
        connect(back, &QPushButton::clicked, this, [this] { ScreenNavigation::popIfPossible(this); });
        outer->addWidget(bar);
    }
    auto *page = new QWidget;
    auto *centre = Kit::row(page, {16, 16, 16, 24});
    m_content = new QWidget(page);
    // On a wide window the content stops growing at this width. resizeEvent() reads the same limit
    // back through maximumWidth(), so the grids are never sized for more than the column may take.
    m_content->setMaximumWidth(maxWidth);
    centre->addWidget(m_content, 1);
    m_column = Kit::column(m_content, {0, 0, 0, 0}, 14);
    QScrollArea *area = Kit::scroll(page, this);
    // The stretch gives the scroll area all the height the top bar leaves.
    outer->addWidget(area, 1);
    // A page a few pixels taller than its view gives them up from its bottom margin.
    ScrollSlack::absorb(area, centre);
    // Only the registration happens here, not the first fill: build() and applyGrids() belong to
    // the derived pages, and a virtual call from this constructor would not reach them. That is
    // why every derived constructor ends with rebuild().
    m_listener = state.addListener([this] { rebuild(); });
}

FarmerCategoryScreen::~FarmerCategoryScreen()
{
    // The listener captured this page, so it has to be gone before the page is; otherwise the next
    // state change would call rebuild() on a destroyed object.
    m_state.removeListener(m_listener);
}

// Pages must create their grids through this method. Adding one to the layout directly would leave
// it out of m_grids, and applyGrids() would then never set its columns and aspect.
CategoryTileGrid *FarmerCategoryScreen::addGrid(QVBoxLayout *column)
{
    auto *grid = new CategoryTileGrid(m_content);
    m_grids.append(grid);
    column->addWidget(grid);
    return grid;
}

void FarmerCategoryScreen::rebuild()
{
    // The list is emptied before the old content is cleared, so it never holds grids of an earlier
    // build when applyGrids() walks it below.
    m_grids.clear();
    Kit::clearLayout(m_column);
    build(m_column);
    // Takes up spare height at the bottom, so on a tall view the sections stay together at the top
    // and are not spread apart.
    m_column->addStretch(1);
    // New grids start with default columns and aspect, so they are set at once and don't wait for
    // the next resize. If the content has no width yet, the page width less its two 16 px side
    // margins stands in.
    applyGrids(m_content->width() > 0 ? m_content->width() : width() - 32);
}

void FarmerCategoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Worked out from the page's own new width, not from the content's current one. With a limit
    // of 1080, a page 1200 px wide gives min(1080, 1168) = 1080, and one 400 px wide gives 368.
    applyGrids(qMin(m_content->maximumWidth(), width() - 32));
}

// ---- Farm activities ---------------------------------------------------------------------------

FarmActivitiesCategoryScreen::FarmActivitiesCategoryScreen(AppState &state, bool embedded, QWidget *parent)
    : FarmerCategoryScreen(state, QStringLiteral("FarmActivitiesCategoryScreen"), QStringLiteral("Farm Activities"), !embedded, 1080,
                           parent)
    , m_embedded(embedded)
{
    // m_embedded is set by now, which matters because build() copies it into the tap callbacks.
    rebuild();
}

void FarmActivitiesCategoryScreen::applyGrids(int contentWidth)
{
    // Columns and aspect both follow from the width here. No tile limit is passed to setGrid(), so
    // the tiles share the full width of the column.
    const FarmerHome::Grid grid = FarmerHome::farmActivitiesGrid(contentWidth);
    for (CategoryTileGrid *g : grids())
        g->setGrid(grid.columns, grid.aspect);
}

void FarmActivitiesCategoryScreen::build(QVBoxLayout *column)
{
    QWidget *parent = content();
    column->addWidget(categoryHeaderCard(QStringLiteral("Direct Farm Operations"),
                                         QStringLiteral("Tap any activity icon button below to log field work directly without dropdown "
                                                        "navigation."),
                                         parent));
    // Makes a tile with the plus mark that opens the add-activity modal for one activity type. The
    // type is separate from the visible title: "Pruning & Weeding" passes "Pruning". A title can
    // therefore be reworded without changing what is logged, but the type text can't be edited as
    // if it were a caption. The callback holds its own copy of the type, because it runs long
    // after this function has returned.
    auto logTile = [this](const QString &title, const QString &subtitle, const char *picture, QRgb accent, const QString &type) {
        AppState *state = &m_state;
        QWidget *self = this;
        return categoryTile(title, subtitle, QString::fromLatin1(picture), {}, accent, true,
                            [self, state, type] { showAddActivityModal(self, *state, type); });
    };
    column->addWidget(categorySectionHeading(QStringLiteral("Crop Maintenance & Protection"),
                                             QStringLiteral("Direct one-tap action logging for crop care tasks"), parent));
    CategoryTileGrid *care = addGrid(column);
    care->addTile(logTile(QStringLiteral("Apply Fertilizer"), QStringLiteral("NPK, Foliar & Compost"),
                          "assets/images/icons/fertilizer_icon.png", AppTheme::Palette::blue500, QStringLiteral("Fertilizer")));
    care->addTile(logTile(QStringLiteral("Pruning & Weeding"), QStringLiteral("Canopy & weed management"),
                          "assets/images/icons/pruning_icon.png", AppTheme::Palette::green700, QStringLiteral("Pruning")));
    care->addTile(logTile(QStringLiteral("Pest & Control"), QStringLiteral("Fungicides & Sprays"),
                          "assets/images/icons/pest_control_icon.png", AppTheme::Palette::goldenrod700, QStringLiteral("Pest Control")));
    care->addTile(logTile(QStringLiteral("Irrigation & Water"), QStringLiteral("Drip & Rainwater log"),
                          "assets/images/icons/irrigation_icon.png", AppTheme::Palette::sky600, QStringLiteral("Irrigation")));

    column->addWidget(categorySectionHeading(QStringLiteral("Land & Harvest Quick Actions"), QString(), parent));
    CategoryTileGrid *land = addGrid(column);
    land->addTile(logTile(QStringLiteral("Soil Prep & Tilling"), QStringLiteral("Land tilling & beds"),
                          "assets/images/icons/soil_prep_icon.png", AppTheme::Palette::coffee600, QStringLiteral("Soil Prep")));
    AppState *state = &m_state;
    // Copied into a local so that the callbacks below can capture it by value along with the two
    // pointers.
    const bool embedded = m_embedded;
    QWidget *self = this;
    land->addTile(categoryTile(QStringLiteral("Log Harvest Batch"), QStringLiteral("Seal batch & QR"),
                               QStringLiteral("assets/images/icons/harvest_icon.png"), {}, AppTheme::Palette::coffee400, true, [self, state, embedded] {
                                   // The test runs at the tap, not when the page is built, so a
                                   // window resized in between is judged by its current state.
                                   // Only a page that is neither embedded nor on a desktop layout
                                   // opens the route; an embedded page switches the farmer view
                                   // even when isDesktop() is false.
                                   if (!embedded && !DesktopModalHelper::isDesktop(self))
                                       ScreenNavigation::openRoute(self, QStringLiteral("/harvest_ledger"));
                                   else
                                       state->setFarmerDesktopView(FarmerDesktopView::harvestLedger);
                               }));

    column->addWidget(categorySectionHeading(QStringLiteral("Activity Records"), QString(), parent));
    // The same count feeds the description and the badge, so the two can't disagree. It is fixed
    // for this build, and a later change in the list shows after the next rebuild.
    const int n = int(m_state.activityList.size());
    column->addWidget(categorySummary(QStringLiteral("Full Activity History & Ledger"),
                                      QStringLiteral("Review all logged activities (") + QString::number(n)
                                          + QStringLiteral(" total), filter by type, and check sync status."),
                                      QStringLiteral("history"), AppTheme::color(AppTheme::Color::primary),
                                      L10n::titledCountOf(nullptr, n, L10n::Noun::record), AppTheme::color(AppTheme::Color::primary),
                                      [self, state, embedded] {
                                          // Same choice as for the harvest tile, but the narrow
                                          // case goes to a tab of the first route and opens no new
                                          // one.
                                          if (!embedded && !DesktopModalHelper::isDesktop(self)) {
                                              // The tab is chosen before the pops, so the first
                                              // route already has its new index when it comes back
                                              // into view.
                                              state->setTabIndex(1);
                                              categoryPopToFirst(self);
                                          } else {
                                              state->setFarmerDesktopView(FarmerDesktopView::activityLedger);
                                          }
                                      },
                                      parent));
}

// ---- Harvest and trade ---------------------------------------------------------------------------

HarvestTradeCategoryScreen::HarvestTradeCategoryScreen(AppState &state, QWidget *parent)
    : FarmerCategoryScreen(state, QStringLiteral("HarvestTradeCategoryScreen"), QStringLiteral("Harvest & Trade"), true, 1080, parent)
{
    // The first fill has to run here, where build() and applyGrids() of this class can be reached.
    rebuild();
}

// Two columns at any width; only the tile limit varies with it. An aspect of 0.88 makes tiles
// taller than wide, for example 200 px wide and int(200 / 0.88) = 227 px high. The same aspect
// goes into the limit and into setGrid(), so change both together.
void HarvestTradeCategoryScreen::applyGrids(int contentWidth)
{
    for (CategoryTileGrid *g : grids())
        g->setGrid(2, 0.88, FarmerHome::categoryTileMaxWidth(contentWidth, 0.88));
}

void HarvestTradeCategoryScreen::build(QVBoxLayout *column)
{
    QWidget *parent = content();
    QWidget *self = this;
    column->addWidget(categoryHeaderCard(QStringLiteral("Produce Ledger & Distribution"),
                                         QStringLiteral("Weigh harvest bags, seal QR batches, and verify traceability directly with one tap."),
                                         parent));
    column->addWidget(categorySectionHeading(QStringLiteral("Harvest Operations"),
                                             QStringLiteral("Direct actions to record yield and issue QR certificates"), parent));
    CategoryTileGrid *grid = addGrid(column);
    // Returns a callback and opens nothing itself. The name is turned into a QString straight away
    // and captured by value, so the callback doesn't depend on the pointer it was given.
    auto route = [self](const char *name) {
        const QString r = QString::fromLatin1(name);
        return [self, r] { ScreenNavigation::openRoute(self, r); };
    };
    // Marked with the arrow and not the plus, since logs is false: the tile opens the ledger
    // route. The tile of the same title on the farm activities page sets logs to true.
    grid->addTile(categoryTile(QStringLiteral("Log Harvest Batch"), QStringLiteral("Seal batch & QR"),
                               QStringLiteral("assets/images/icons/weight_icon.png"), {}, AppTheme::Palette::coffee400, false, route("/harvest_ledger")));
    grid->addTile(categoryTile(QStringLiteral("Sealed Harvest History"), QStringLiteral("Batch records & receipts"),
                               QStringLiteral("assets/images/icons/qr_ticket_icon.png"), {}, AppTheme::Palette::green700, false, route("/harvest_batches")));
    grid->addTile(categoryTile(QStringLiteral("Scan QR Tag"), QStringLiteral("Verify batch origin & EU tag"),
                               QStringLiteral("assets/images/icons/qr_scanner_icon.png"), {}, AppTheme::Palette::indigo700, false, route("/qr_scanner")));
    grid->addTile(categoryTile(QStringLiteral("Coop Dispatch"), QStringLiteral("Warehouse delivery receipts"),
                               QStringLiteral("assets/images/icons/coop_truck_icon.png"), {}, AppTheme::Palette::amber600, false, route("/coop_dispatch")));
    column->addWidget(categorySectionHeading(QStringLiteral("Harvest Records"), QString(), parent));
    // The count picks the form of the noun as well as the number, in the sentence and again in the
    // badge.
    const int b = int(m_state.batchList.size());
    const QString kg = FarmerHome::fixed(m_state.totalHarvestedKg(), 0);
    // Leads to the same route as the "Sealed Harvest History" tile above, so a change of that
    // route has to be made in both places.
    column->addWidget(categorySummary(QStringLiteral("Sealed Harvest Batches History"),
                                      QStringLiteral("Review ") + QString::number(b) + QStringLiteral(" sealed ")
                                          + L10n::nounFor(nullptr, L10n::Noun::batch, b) + QStringLiteral(" (") + kg
                                          + QStringLiteral(" Kg total) and payment statements."),
                                      QStringLiteral("inventory_box"), QColor(AppTheme::Palette::coffee400), L10n::titledCountOf(nullptr, b, L10n::Noun::batch),
                                      QColor(AppTheme::Palette::coffee400), route("/harvest_batches"), parent));
}

// ---- Land and mapping ----------------------------------------------------------------------------

LandMappingCategoryScreen::LandMappingCategoryScreen(AppState &state, QWidget *parent)
    : FarmerCategoryScreen(state, QStringLiteral("LandMappingCategoryScreen"), QStringLiteral("Land & Mapping"), true, 1080, parent)
{
    // Runs after the base is complete, for the same reason as in the other pages: the fill depends
    // on this class's overrides.
    rebuild();
}

// Uses the same two-column shape as the harvest page, with the tile limit worked out afresh for
// each width.
void LandMappingCategoryScreen::applyGrids(int contentWidth)
{
    for (CategoryTileGrid *g : grids())
        g->setGrid(2, 0.88, FarmerHome::categoryTileMaxWidth(contentWidth, 0.88));
}

// Shared by the "Walk Plot Boundary" tile and the "Land Area & Plot List" summary, so the check on
// the KYC status holds for both ways in.
void LandMappingCategoryScreen::handlePlotMapping()
{
    // Only the exact text "Draft" stops here, with a dialog naming the feature that was asked for.
    // Any other status goes on to the mapping screen. The status is read at the tap, so it may be
    // newer than the page's texts.
    if (m_state.kycStatus == QLatin1String("Draft")) {
        showKycGateDialog(this, QStringLiteral("GIS Plot Mapping"));
        return;
    }
    ScreenNavigation::pushRegistered(this, QStringLiteral("GisPlotMappingScreen"), {{QStringLiteral("embedded"), false}, {QStringLiteral("active"), true}});
}

// Used by the upload tile and by the import summary below it. Keep the KYC check in here and not
// in the callers, or one of the two would skip it.
void LandMappingCategoryScreen::handleUploadPlots()
{
    if (m_state.kycStatus == QLatin1String("Draft")) {
        showKycGateDialog(this, QStringLiteral("Upload Plot Records"));
        return;
    }
    PlotImportModal::open(this, m_state);
}

void LandMappingCategoryScreen::build(QVBoxLayout *column)
{
    QWidget *parent = content();
    column->addWidget(categoryHeaderCard(QStringLiteral("GIS Polygon Geofencing"),
                                         QStringLiteral("Map precise farm plot boundary coordinates required for EUDR non-deforestation "
                                                        "compliance verification."),
                                         parent));
    column->addWidget(categorySectionHeading(QStringLiteral("Direct Mapping Actions"),
                                             QStringLiteral("Start GPS boundary walk or view geofence polygons"), parent));
    CategoryTileGrid *grid = addGrid(column);
    grid->addTile(categoryTile(QStringLiteral("Walk Plot Boundary"), QStringLiteral("Capture live GPS polygon"),
                               QStringLiteral("assets/images/icons/walk_boundary_icon.png"), {}, AppTheme::Palette::green700, false,
                               [this] { handlePlotMapping(); }));
    // Has no picture, so the tile paints the "upload" icon on a tinted circle instead.
    grid->addTile(categoryTile(QStringLiteral("Upload Plot Records"), QStringLiteral("Import KML, GeoJSON, CSV"), {},
                               QStringLiteral("upload"), AppTheme::Palette::blue600, false, [this] { handleUploadPlots(); }));
    column->addWidget(categorySectionHeading(QStringLiteral("Mapped Land Summary"), QString(), parent));
    column->addWidget(categorySummary(QStringLiteral("Upload & Import Coordinates"),
                                      QStringLiteral("Import KML, GeoJSON, CSV, GPX files or paste coordinate text records directly into "
                                                     "GIS database."),
                                      QStringLiteral("upload"), QColor(AppTheme::Palette::amber600), QStringLiteral("KML / GeoJSON / CSV"), QColor(AppTheme::Palette::amber600),
                                      [this] { handleUploadPlots(); }, parent));
    const int p = int(m_state.plotList.size());
    // Formatted once and used in both the description and the badge, so the area reads the same in
    // each.
    const QString ha = FarmerHome::fixed(m_state.totalHectares(), 1);
    column->addWidget(categorySummary(QStringLiteral("Land Area & Plot List"),
                                      QStringLiteral("Review ") + QString::number(p) + QStringLiteral(" mapped ")
                                          + L10n::nounFor(nullptr, L10n::Noun::plot, p) + QStringLiteral(" (") + ha
                                          + QStringLiteral(" Ha total), tenure proof, and satellite audit status."),
                                      QStringLiteral("map"), QColor(AppTheme::Palette::blue600), ha + QStringLiteral(" Ha Total"), QColor(AppTheme::Palette::blue600),
                                      [this] { handlePlotMapping(); }, parent));
}

// ---- Compliance ------------------------------------------------------------------------------------

ComplianceCategoryScreen::ComplianceCategoryScreen(AppState &state, bool embedded, QWidget *parent)
    : FarmerCategoryScreen(state, QStringLiteral("ComplianceCategoryScreen"), QStringLiteral("Compliance & KYC"), !embedded, 1040, parent)
    , m_embedded(embedded)
{
    // Comes after m_embedded is initialised, as build() needs it for the sync tile.
    rebuild();
}

void ComplianceCategoryScreen::applyGrids(int)
{
    // Goes by the width of the whole window and ignores the content width it is handed. An
    // embedded page therefore gets its columns from the window around it, not from the space it
    // has. While the page has no parent, window() is the page itself; each later resize asks
    // again.
    const FarmerHome::Grid grid = FarmerHome::complianceGrid(window()->width());
    for (CategoryTileGrid *g : grids())
        g->setGrid(grid.columns, grid.aspect);
}

// Decided by isDesktop() alone at the moment of the tap; m_embedded plays no part. The profile
// tile and the status summary both come through here.
void ComplianceCategoryScreen::openKycProfile()
{
    if (DesktopModalHelper::isDesktop(this))
        m_state.setFarmerDesktopView(FarmerDesktopView::kycProfile);
    else
        ScreenNavigation::openRoute(this, QStringLiteral("/kyc_onboarding"));
}

void ComplianceCategoryScreen::build(QVBoxLayout *column)
{
    QWidget *parent = content();
    column->addWidget(categoryHeaderCard(QStringLiteral("Regulatory & Identity Status"),
                                         QStringLiteral("Ensure your farmer identity and land plots satisfy EUDR zero-deforestation "
                                                        "mandates."),
                                         parent));
    column->addWidget(categorySectionHeading(QStringLiteral("Direct Verification Actions"),
                                             QStringLiteral("One-tap actions for identity, legal documents & cloud sync"), parent));
    CategoryTileGrid *grid = addGrid(column);
    grid->addTile(categoryTile(QStringLiteral("KYC Identity Profile"), QStringLiteral("National ID & Land Proof"),
                               QStringLiteral("assets/images/icons/kyc_profile_icon.png"), {}, AppTheme::Palette::blue600, false,
                               [this] { openKycProfile(); }));
    grid->addTile(categoryTile(QStringLiteral("EUDR Satellite Audit"), QStringLiteral("Forest clearance check"),
                               QStringLiteral("assets/images/icons/gis_boundary_icon.png"), {}, AppTheme::Palette::emerald700, false,
                               [this] { showEudrDialog(); }));
    // Evaluated once per build: with nothing left to sync the tile is green, and from one unsynced
    // item on it is amber. The colour changes with the next rebuild.
    const bool synced = m_state.totalUnsyncedCount() == 0;
    AppState *state = &m_state;
    const bool embedded = m_embedded;
    QWidget *self = this;
    grid->addTile(categoryTile(QStringLiteral("Cloud Data Sync"), QStringLiteral("Upload local offline logs"), {},
                               QStringLiteral("cloud_sync"), synced ? AppTheme::Palette::green700 : AppTheme::Palette::amber600, false, [self, state, embedded] {
                                   // Both cases select the tab, but only a page with its own route
                                   // has to leave it. An embedded page pops nothing, since that
                                   // would close routes that are not its own.
                                   state->setTabIndex(3);
                                   if (!embedded)
                                       categoryPopToFirst(self);
                               }));
    column->addWidget(categorySectionHeading(QStringLiteral("Verification Status"), QString(), parent));
    const QString status = m_state.kycStatus;
    // Only "Verified" gives green; "Draft" and every other status share the amber. The colour is
    // used for the tile's accent and its badge alike.
    const QColor accent = status == QLatin1String("Verified") ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber600);
    column->addWidget(categorySummary(QStringLiteral("KYC Compliance Status"),
                                      QStringLiteral("Current Status: ") + status
                                          + QStringLiteral(". Tap to edit identity details or re-submit documents."),
                                      QStringLiteral("badge"), accent, status, accent, [this] { openKycProfile(); }, parent));
}

// Collects the figures first and then builds the dialog from these copies, so a dialog that is
// already open keeps the values it was opened with, even if the page behind it is rebuilt.
void ComplianceCategoryScreen::showEudrDialog()
{
    const QList<PlotItem> plots = m_state.plots();
    const QString status = m_state.kycStatus;
    const QString ha = FarmerHome::fixed(m_state.totalHectares(), 1);
    // Derived from two inputs together, the farmer's verified state and the plots. The status line
    // in the dialog shows the raw status text instead, so the two lines come from separate reads
    // of the state.
    const FarmerHome::Baseline baseline = FarmerHome::baseline(m_state.isFarmerKycVerified(), plots);
    const int count = int(plots.size());
    // Builds the card for the modal it is given. Everything is captured by value, so the function
    // doesn't rely on the locals of showEudrDialog() or on this page still existing.
    auto card = [status, ha, baseline, count](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("eudrAuditDialog"), QStringLiteral("QFrame#eudrAuditDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {20, 18, 20, 16}, 10);
        auto *head = new QHBoxLayout;
        head->addWidget(Kit::iconTile(QStringLiteral("shield"), 30, QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), frame, true));
        head->addWidget(
            Kit::text(QStringLiteral("EUDR Compliance Audit"), {17, 800, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich), 1);
        column->addLayout(head);
        QLabel *kyc = Kit::text(QStringLiteral("Farmer KYC Status: ") + status, {13, 600, QColor(AppTheme::Palette::slate700)}, frame,
                                Kit::TextLook::bodyRich);
        kyc->setObjectName(QStringLiteral("eudrKycLine"));
        column->addWidget(kyc);
        QLabel *mapped = Kit::text(QStringLiteral("Mapped Plots: ") + QString::number(count) + QStringLiteral(" (") + ha
                                       + QStringLiteral(" Ha)"),
                                   {13, 600, QColor(AppTheme::Palette::slate700)}, frame, Kit::TextLook::bodyRich);
        mapped->setObjectName(QStringLiteral("eudrPlotsLine"));
        column->addWidget(mapped);
        // Just one baseline value counts as verified; all others get the warning icon and amber
        // text, so a newly added value would show as a warning without any change here.
        const bool verified = baseline == FarmerHome::Baseline::verified;
        auto *line = new QHBoxLayout;
        line->addWidget(Kit::iconTile(verified ? QStringLiteral("check_circle") : QStringLiteral("warning"), 22,
                                      verified ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::amber600), Qt::transparent, frame));
        QLabel *b = Kit::text(FarmerHome::baselineText(baseline), {13, 700, verified ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700)},
                              frame, Kit::TextLook::bodyRich);
        b->setObjectName(QStringLiteral("eudrBaselineLine"));
        // The baseline text may need more than one line; with wrapping and the stretch below it
        // uses the width beside the icon.
        b->setWordWrap(true);
        line->addWidget(b, 1);
        column->addLayout(line);
        QLabel *note =
            Kit::text(QStringLiteral("Your farm data is checked against European Union Deforestation Regulation (EUDR "
                                     "2023/1115) benchmarks using Sentinel-2 satellite archives and geolocation polygons."),
                      {12, 400, QColor(AppTheme::Palette::slate500)}, frame, Kit::TextLook::bodyRich);
        note->setWordWrap(true);
        column->addWidget(note);
        QPushButton *close = Kit::iconCaptionButton(QStringLiteral("Close"), AppTheme::Role::secondaryButton, QString(), frame);
        close->setObjectName(QStringLiteral("eudrAuditClose"));
        // The modal is also the context object of the connection, so the handler can't run once
        // the modal is destroyed.
        QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        column->addWidget(close);
        return frame;
    };
    // Created on the top-level window and not on this page. The pointer isn't kept, because the
    // close button reaches the modal through its own capture.
    new GateModal(window(), card);
}
