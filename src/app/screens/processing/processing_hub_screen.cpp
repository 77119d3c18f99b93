/*
 * Shows one of several processing hub views and replaces the page when something it depends on
 * changes. Application state changes and the applications load lead to render(), which gathers the
 * inputs, lets ProcessingHubView choose a view and compares a signature with the shown one. A
 * differing signature goes to rebuild(); an equal one just refreshes the counters on the existing
 * tiles. Taps either switch the workstation view or push a route, and most pushed routes reload
 * the applications on return. The app state is held by reference and must outlive the screen.
 */
#include "screens/processing/processing_hub_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_figures.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_page.h"
#include "widgets/facility_picker_flow.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/processing/processing_screen_loads.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using HubView = ProcessingHubView::View;

// The names are part of the render signature and of the page's object name, so two views sharing a
// name would be harder to tell apart in both.
const char *hubViewName(HubView view)
{
    switch (view) {
    case HubView::noAccess: return "noAccess";
    case HubView::marketingWarehouse: return "marketingWarehouse";
    case HubView::loading: return "loading";
    case HubView::loadFailed: return "loadFailed";
    case HubView::dashboard: return "dashboard";
    case HubView::onboarding: return "onboarding";
    case HubView::staffStatus: return "staffStatus";
    }
    return "loading";
}

} // namespace

ProcessingHubScreen::ProcessingHubScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embeddedInWorkstation)
    , m_applications(new ProcessingRowsLoad(this))
    , m_documents(new ProcessingRowsLoad(this))
{
    m_root = Kit::screenColumn(this, QStringLiteral("ProcessingHubScreen"), "slate50");

    // The facility is recorded before the listener is added, so the first notification is not
    // mistaken for a facility change.
    m_seenFacilityId = state.activePrimaryFacilityId;
    m_seenFacilityType = state.activePrimaryFacilityType;
    // These connections precede the reload() below, so the first load's signals already reach
    // render(). The documents load updates the checklist in place instead of rendering.
    connect(m_applications, &ProcessingLoadBase::finished, this, [this] { render(); });
    connect(m_applications, &ProcessingLoadBase::started, this, [this] { render(); });
    connect(m_documents, &ProcessingLoadBase::finished, this, [this] { updateChecklist(); });

    QPointer<ProcessingHubScreen> guard(this);
    m_listener = state.addListener([guard] {
        if (!guard)
            return;
        ProcessingHubScreen &self = *guard;
        AppState &s = self.m_state;
        // The facility listeners: a new facility loads again and counts again; a new
        // facility type loads again.
        if (s.activePrimaryFacilityId != self.m_seenFacilityId) {
            // Both remembered values are updated before reloading, so a notification raised along
            // the way finds them equal and does not start another load. Taking the type along with
            // the id also keeps a facility switch from loading a second time for its type.
            self.m_seenFacilityId = s.activePrimaryFacilityId;
            self.m_seenFacilityType = s.activePrimaryFacilityType;
            self.reload();
            s.refreshProcessingHubCounts();
            return;
        }
        if (s.activePrimaryFacilityType != self.m_seenFacilityType) {
            self.m_seenFacilityType = s.activePrimaryFacilityType;
            self.reload();
            return;
        }
        // Other state changes, counter updates among them, arrive here. This is cheap as long as
        // the signature stays the same.
        self.render();
    });

    reload();
    // After the first frame: one direct refresh of the counters.
    QMetaObject::invokeMethod(
        this, [this] { m_state.refreshProcessingHubCounts(); }, Qt::QueuedConnection);
}

ProcessingHubScreen::~ProcessingHubScreen()
{
    m_state.removeListener(m_listener);
}

void ProcessingHubScreen::reload()
{
    // The loader captures the app state rather than the screen, so it never touches a screen that
    // has gone.
    AppState *s = &m_state;
    m_applications->start([s] { return s->loadProcessorApplications(); });
    m_state.scheduleProcessingHubCountsRefresh();
}

QList<QVariantMap> ProcessingHubScreen::applications() const
{
    return m_applications->value();
}

// The first row of the list counts as the current application. There is none while the load is
// unset, running or failed, or when it brought back an empty list.
std::optional<QVariantMap> ProcessingHubScreen::currentApplication() const
{
    if (m_applications->status() != ProcessingLoadBase::Status::succeeded || m_applications->value().isEmpty())
        return std::nullopt;
    return m_applications->value().first();
}

// A load that is running or has failed also reads as not_started here, which is why render()
// passes loading and loadFailed as separate inputs.
QString ProcessingHubScreen::status() const
{
    if (m_applications->status() != ProcessingLoadBase::Status::succeeded)
        return QStringLiteral("not_started");
    return ProcessingHubView::statusOf(m_applications->value());
}

// Measures the top-level window, so an embedded hub follows the whole workstation's width rather
// than that of its pane.
bool ProcessingHubScreen::windowAtLeast(int width) const
{
    const QWidget *w = window();
    return w && w->width() >= width;
}

void ProcessingHubScreen::render()
{
    ProcessingHubView::Inputs in;
    in.staffWorkspace = m_state.hasFacilityStaffWorkspaceAccess;
    in.canAccessProcessingHub = m_state.canAccessProcessingHub();
    in.facilityManager = m_state.isFacilityManager;
    in.facilityType = m_state.activePrimaryFacilityType;
    const ProcessingLoadBase::Status loadStatus = m_applications->status();
    // A load not yet started counts as loading, so an early render does not pass for a finished
    // load without applications.
    in.loading = loadStatus == ProcessingLoadBase::Status::running || loadStatus == ProcessingLoadBase::Status::unset;
    in.loadFailed = loadStatus == ProcessingLoadBase::Status::failed;
    in.status = status();
    const HubView view = ProcessingHubView::choose(in);
    const QString sig = signature(view);
    // Keeping the page when nothing relevant changed preserves its widgets and whatever state they
    // hold; the counters are the part that may still have moved.
    if (sig == m_shownSignature && m_page) {
        updateCounts();
        return;
    }
    rebuild(view);
    m_shownSignature = sig;
}

// Anything a page is built from belongs in this string, or a change to it leaves the old page
// standing. Counts are left out because updateCounts() writes them into existing tiles. The
// separator keeps neighbouring values apart: "ab" and "c" must not read the same as "a" and "bc".
QString ProcessingHubScreen::signature(HubView view) const
{
    QStringList parts;
    parts << QLatin1String(hubViewName(view)) << m_state.activePrimaryFacilityType
          << QString::number(int(m_state.isFacilityManager)) << QString::number(int(m_state.hasFacilityStaffWorkspaceAccess))
          << QString::number(int(m_state.canAccessIncomingProcessingHandoffs()))
          << QString::number(int(m_state.canAccessMillDispatch())) << QString::number(int(m_state.canAccessQualityReleases()))
          << QString::number(int(m_state.canAccessGradeDispatch())) << QString::number(int(windowAtLeast(768)));
    if (const std::optional<QVariantMap> current = currentApplication()) {
        // These fields let a reload that brings back the same view still rebuild it, for example
        // when just review_reason differs.
        for (const char *key : {"processor_application_id", "status", "legal_name", "licence_number", "review_reason"})
            parts << ProcessingFigures::text(current->value(QLatin1String(key)));
    }
    // The error text is included so that a second failure with another message replaces the first.
    if (view == HubView::loadFailed)
        parts << DispatchErrorText::withoutExceptionPrefix(m_applications->error());
    return parts.join(QChar(0x1F));
}

// Keys without a tile on the shown page are skipped, as are grids already deleted, so this can run
// for any view.
void ProcessingHubScreen::updateCounts()
{
    const QList<QPair<QString, int>> counts{{QStringLiteral("incoming"), m_state.processingHubIncomingCount()},
                                           {QStringLiteral("runs"), m_state.processingHubRunsInProgressCount()},
                                           {QStringLiteral("millDispatch"), m_state.processingHubMillDispatchCount()},
                                           {QStringLiteral("quality"), m_state.processingHubAwaitingReleaseCount()},
                                           {QStringLiteral("gradeDispatch"), m_state.processingHubGradeStockCount()}};
    for (const QPointer<HubActionGrid> &grid : std::as_const(m_grids)) {
        if (!grid)
            continue;
        for (const auto &entry : counts)
            if (HubCircularAction *tile = grid->tile(entry.first))
                tile->setCount(entry.second);
    }
}

// The first grid holding the key wins and null means the shown page has no such tile, whereas
// updateCounts() writes to matching tiles in every grid.
HubCircularAction *ProcessingHubScreen::actionTile(const QString &key) const
{
    for (const QPointer<HubActionGrid> &grid : m_grids)
        if (grid)
            if (HubCircularAction *tile = grid->tile(key))
                return tile;
    return nullptr;
}

void ProcessingHubScreen::rebuild(HubView view)
{
    if (m_page) {
        m_root->removeWidget(m_page);
        m_page->hide();
        // Deletion is deferred because a click on the old page may have led here and still be
        // running. Hiding it keeps it from showing until then.
        m_page->deleteLater();
    }
    // The old grids stay alive until the deferred deletion, so their guarded pointers are not null
    // yet; clearing the list stops updateCounts() from writing to them.
    m_grids.clear();
    m_documentsStepMark.clear();
    QWidget *page = nullptr;
    switch (view) {
    case HubView::noAccess: page = buildNoProcessingAccess(); break;
    case HubView::marketingWarehouse: page = buildMarketingWarehouseActiveWorkspace(); break;
    case HubView::loading:
    case HubView::loadFailed:
    case HubView::dashboard:
    case HubView::onboarding:
    case HubView::staffStatus: {
        page = new QWidget(this);
        auto *column = Kit::column(page, {0, 0, 0, 0}, 0);
        // The app bar belongs to the five views sharing this column. The two cases above supply
        // their entire page themselves, so the embedded flag is not consulted for them here.
        if (!m_embedded) {
            QPointer<ProcessingHubScreen> self(this);
            column->addWidget(buildAppBar(QStringLiteral("notifications"), QStringLiteral("Notifications"),
                                          [self] {
                                              if (self)
                                                  self->openTarget(Target::notifications, false);
                                          },
                                          true));
        }
        QWidget *body = nullptr;
        if (view == HubView::loading) {
            body = busyPage(page, QStringLiteral("processingHubLoading"));
        } else if (view == HubView::loadFailed) {
            body = buildLoadFailure();
        } else if (view == HubView::dashboard) {
            body = buildDashboard();
        } else if (view == HubView::onboarding) {
            body = buildOnboardingFlow();
        } else {
            body = buildStaffApprovalStatus();
        }
        column->addWidget(body, 1);
        break;
    }
    }
    page->setObjectName(QStringLiteral("processingHubView_") + QLatin1String(hubViewName(view)));
    m_root->addWidget(page, 1);
    m_page = page;
    m_shownView = view;
    // New tiles need their numbers now, because render() refreshes counts itself only when it
    // keeps the page.
    updateCounts();
    if (view == HubView::marketingWarehouse) {
        // Each build of this view asks for one refresh after its frame; the counters notify
        // only on a change, so this does not build again by itself.
        QPointer<ProcessingHubScreen> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->m_state.refreshProcessingHubCounts();
            },
            Qt::QueuedConnection);
    }
    Q_EMIT rendered();
}

// render() runs on each resize in this view, but the signature holds just whether the window
// reaches 768. Going from 760 to 770 rebuilds, going from 900 to 1000 does not.
void ProcessingHubScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The onboarding flow's layout follows the window's width.
    if (m_page && m_shownView == HubView::onboarding)
        render();
}

// ---- Navigation ----

QString ProcessingHubScreen::routeOf(Target target)
{
    // onAction() compares action routes with these strings, so a changed route here must also
    // change where the actions are defined, or a wide window pushes a page instead of switching
    // the view.
    switch (target) {
    case Target::notifications: return QStringLiteral("/aggregator/processing-notifications");
    case Target::incomingHandoffs: return QStringLiteral("/aggregator/incoming-handoffs");
    case Target::processingRuns: return QStringLiteral("/aggregator/processing-runs");
    case Target::millDispatch: return QStringLiteral("/aggregator/mill-dispatch");
    case Target::qualityReleases: return QStringLiteral("/aggregator/quality-releases");
    case Target::gradeDispatch: return QStringLiteral("/aggregator/grade-dispatch");
    case Target::incomingGreen: return QStringLiteral("/aggregator/hub-incoming-green");
    case Target::marketingWarehouses: return QStringLiteral("/aggregator/marketing-warehouses");
    case Target::staff: return QStringLiteral("/aggregator/facility-staff");
    case Target::compliance: return QStringLiteral("/aggregator/processing");
    case Target::workbench: return QStringLiteral("/aggregator/processing-workbench");
    }
    return {};
}

// Notifications, incomingGreen and marketingWarehouses have no workstation view, so openTarget()
// pushes them as routes at any width.
std::optional<AggregatorDesktopView> ProcessingHubScreen::viewOf(Target target)
{
    using V = AggregatorDesktopView;
    switch (target) {
    case Target::incomingHandoffs: return V::processingIncoming;
    case Target::processingRuns: return V::processingRuns;
    case Target::millDispatch: return V::processingMillDispatch;
    case Target::qualityReleases: return V::processingQuality;
    case Target::gradeDispatch: return V::processingDispatch;
    case Target::staff: return V::facilityStaff;
    case Target::compliance: return V::processingCompliance;
    case Target::workbench: return V::processingWorkbench;
    default: break;
    }
    return std::nullopt;
}

// Without a navigator nothing happens and onClosed is not called. Otherwise it runs when the route
// closes, provided the screen still exists; the route's result is dropped and an empty function is
// allowed.
void ProcessingHubScreen::pushRoute(const QString &route, const QVariant &argument, std::function<void()> onClosed)
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!navigator)
        return;
    QPointer<ProcessingHubScreen> self(this);
    navigator->pushNamed(route, argument, [self, onClosed](const QVariant &) {
        if (self && onClosed)
            onClosed();
    });
}

// With the flag set, staff in a 1000 wide window switches to the facilityStaff view and returns
// without a reload. At 700 and not embedded it is pushed, and closing it reloads the applications.
// With the flag false the route is pushed even when embedded.
void ProcessingHubScreen::openTarget(Target target, bool switchViewWhenWide)
{
    const std::optional<AggregatorDesktopView> view = viewOf(target);
    if (switchViewWhenWide && view && (m_embedded || windowAtLeast(800))) {
        m_state.setAggregatorDesktopView(*view);
        return;
    }
    // Returning from notifications does not reload, unlike the other targets.
    if (target == Target::notifications) {
        pushRoute(routeOf(target), {}, nullptr);
        return;
    }
    QPointer<ProcessingHubScreen> self(this);
    pushRoute(routeOf(target), {}, [self] {
        if (self)
            self->reload();
    });
}

// A tap action takes precedence over a route, and an action with neither does nothing.
void ProcessingHubScreen::onAction(const HubQuickAction &action)
{
    if (action.tapAction) {
        action.tapAction();
        return;
    }
    if (!action.route)
        return;
    // Each target listed here must have a view in viewOf(), because the result is dereferenced
    // below without a check.
    static const QList<QPair<QString, Target>> processingRoutes{
        {routeOf(Target::incomingHandoffs), Target::incomingHandoffs},
        {routeOf(Target::processingRuns), Target::processingRuns},
        {routeOf(Target::millDispatch), Target::millDispatch},
        {routeOf(Target::qualityReleases), Target::qualityReleases},
        {routeOf(Target::gradeDispatch), Target::gradeDispatch}};
    for (const auto &entry : processingRoutes) {
        if (entry.first == *action.route && (m_embedded || windowAtLeast(800))) {
            m_state.setAggregatorDesktopView(*viewOf(entry.second));
            return;
        }
    }
    QPointer<ProcessingHubScreen> self(this);
    pushRoute(*action.route, {}, [self] {
        if (self)
            self->reload();
    });
}

QCoro::Task<> ProcessingHubScreen::switchFacility()
{
    // The guard is taken before the wait, as the screen may be destroyed while the picker is open.
    // After it, members may be reached only through self.
    QPointer<ProcessingHubScreen> self(this);
    AppState &state = m_state;
    const bool switched = co_await FacilityPickerFlow::switchActiveFacilityViaPicker(
        this, state, QStringLiteral("Switch to mill or hub"), true);
    if (switched && self)
        self->reload();
}

QCoro::Task<> ProcessingHubScreen::checkApprovalStatus()
{
    // The load is started but not awaited, so the message appears without waiting for the outcome,
    // which arrives through the finished signal and render().
    reload();
    AppSnackBar::showMessage(this, QStringLiteral("Checking for approval status updates..."),
                             std::chrono::milliseconds(800));
    co_return;
}

// Does nothing unless the applications load succeeded with at least one row. The id is copied into
// the loader, so a later change of application does not alter a request under way.
void ProcessingHubScreen::startDocumentsLoad()
{
    const std::optional<QVariantMap> current = currentApplication();
    if (!current)
        return;
    const QString id = ProcessingFigures::text(current->value(QStringLiteral("processor_application_id")));
    AppState *s = &m_state;
    // Recorded before the start, so the id is already in place when the load's signals arrive.
    m_documentsFor = id;
    m_documents->start([s, id] { return s->loadProcessorApplicationDocuments(id); });
}
