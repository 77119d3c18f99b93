/*
 * Builds the home page as one widget tree and throws that tree away whenever something it shows
 * has changed. State listeners, finished loads and layout switches all end in rebuild(), which
 * picks the phone or desktop builder and fills it from AppState and the held dashboard record,
 * loading flag and error. Each rebuild then posts one afterFrame(), which brings the dashboard
 * loading and the status timer into line with the operator's current access. The loads are
 * coroutines that can outlive the screen, so they hold a QPointer to it and check that pointer
 * after a wait before they touch a member.
 */
#include "screens/aggregator/home/aggregator_intake_screen.h"

#include "screens/aggregator/home/aggregator_intake_blocks.h"
#include "theme/palette.h"

#include "services/auth/lock_texts.h"

#include "l10n/counted_nouns.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/custody/batch_views.h"
#include "services/custody/home_rules.h"
#include "services/exporter/exporter_errors.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_answer_row.h"
#include "widgets/pill_label.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/quick_actions.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace IntakeHomeBlocks;

// The scroll area and holder are made before the listener is added and the first loads start,
// because rebuild() writes into both. Until m_constructing is cleared near the end, rebuild()
// returns at once, so a load that finishes immediately, such as the offline case, just leaves its
// result in the members for the one build that follows.
AggregatorIntakeScreen::AggregatorIntakeScreen(AppState &state, bool inWorkstation, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_inWorkstation(inWorkstation)
{
    setObjectName(QStringLiteral("aggregatorIntakeScreen"));
    auto *root = Kit::column(this, {0, 0, 0, 0});
    m_scroll = Kit::scrollArea(this);
    m_scroll->setStyleSheet(AppTheme::sheet(QStringLiteral("QScrollArea { background: %slate50; }")));
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("homeContentHolder"));
    m_holder = Kit::column(holder, {0, 0, 0, 0});
    m_scroll->setWidget(holder);
    root->addWidget(m_scroll);

    // AppState keeps this callback until removeListener() is called with the number stored here.
    // The QPointer makes a call that arrives after the screen is gone do nothing.
    QPointer<AggregatorIntakeScreen> self(this);
    m_listener = m_state.addListener([self] {
        if (self)
            self->rebuild();
    });
    // First enabling without a rebuild of its own, then the timers and the first check.
    setDashboardEnabled(!m_state.isAggregatorActivityRestricted(), false);
    // Called directly here, so an operator already under review gets the status timer without
    // waiting for the first afterFrame().
    configureApplicationStatusRefresh();
    if (!m_state.hasRecentFacilityWorkspaceAccessCheck())
        refreshApplicationStatus(true, false);
    // What the first check and the listeners asked for while the page was being made is
    // built once, from the state as it now stands.
    m_constructing = false;
    rebuild();
}

AggregatorIntakeScreen::~AggregatorIntakeScreen()
{
    // The timers go first, so no tick can start another load while the rest of the screen is being
    // taken down.
    dispose();
    m_state.removeListener(m_listener);
}

void AggregatorIntakeScreen::dispose()
{
    // Resetting the pointers destroys the timers and with them their connections. A load already
    // under way is not cancelled; its own checks after the wait deal with that.
    m_dashboardTimer.reset();
    m_statusTimer.reset();
}

QString AggregatorIntakeScreen::dashboardErrorText() const
{
    // The text is worked out from the stored exception when asked for; with no error held the
    // result is an empty string.
    return m_error ? UserErrorText::loadMessage(m_error, QStringLiteral("Collection-hub dashboard")) : QString();
}

bool AggregatorIntakeScreen::isDesktopLayout() const
{
    // Inside the workstation the desktop layout is used whatever the width; elsewhere the helper
    // decides.
    return m_inWorkstation || DesktopModalHelper::isDesktop(this);
}

void AggregatorIntakeScreen::setDashboardEnabled(bool enabled, bool notify)
{
    // This return stops an endless loop: afterFrame() calls this method after each rebuild, and a
    // call that changes nothing must neither rebuild nor restart the timer.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_dashboardTimer.reset();
    if (enabled) {
        // Set before the load starts, so the spinner shows when there is no record, and so
        // refreshDashboard() does not treat the first answer as unchanged.
        m_loading = true;
        if (notify)
            rebuild();
        // The task is not awaited. It runs up to its first real wait here and finishes later from
        // the event loop, while the timer below handles the following refreshes.
        refreshDashboard(true);
        m_dashboardTimer = TimerFactory::current().createTimer();
        connect(m_dashboardTimer.get(), &Timer::timeout, this, [this] { refreshDashboard(false); });
        m_dashboardTimer->start(kHomeDashboardInterval);
    } else {
        // Facility data is dropped as soon as access ends, so enabling again starts from an empty
        // page and a fresh first load.
        m_dashboard.reset();
        m_error = nullptr;
        m_loading = false;
        if (notify)
            rebuild();
    }
}

QCoro::Task<> AggregatorIntakeScreen::refreshDashboard(bool initial)
{
    // Also covers a pull to refresh while the operator is restricted, which then goes straight on
    // to the status check.
    if (!m_enabled)
        co_return;
    if (!m_state.isOnline) {
        // Offline, just a first load reports the problem. A timed or pulled refresh leaves the
        // page as it is, so data already shown stays.
        if (initial) {
            m_loading = false;
            m_error = std::make_exception_ptr(StateError(homeFacilityWords(m_state.activePrimaryFacilityType).offlineError));
            rebuild();
        }
        co_return;
    }
    QPointer<AggregatorIntakeScreen> self(this);
    AppState *state = &m_state;
    QVariantMap loaded;
    const std::exception_ptr failure = co_await Awaited::failureOf(state->loadCollectionHubDashboard(), loaded);
    // The dashboard may have been disabled during the wait. Storing the answer then would bring
    // back data that setDashboardEnabled(false) has just cleared.
    if (!self || !self->m_enabled)
        co_return;
    if (failure) {
        // Only a first load with nothing on screen shows its failure; later ones keep the data.
        if (initial && !self->m_dashboard) {
            self->m_error = failure;
            self->m_loading = false;
            self->rebuild();
        }
        co_return;
    }
    // The two records are compared in their JSON form, and an equal one causes no rebuild, which
    // spares the page needless work on quiet refreshes. A pending spinner or a shown error still
    // has to be replaced, so with either of them set the rebuild goes ahead even for equal data.
    if (self->m_dashboard && homeJson(*self->m_dashboard) == homeJson(loaded) && !self->m_loading && !self->m_error)
        co_return;
    self->m_dashboard = loaded;
    self->m_error = nullptr;
    self->m_loading = false;
    self->rebuild();
}

QCoro::Task<> AggregatorIntakeScreen::refreshApplicationStatus(bool refreshFacilityWorkspaceAccess, bool showFeedback)
{
    // Offline, neither the busy flag nor the time of the last check changes, so the page does not
    // claim a check that was not made.
    if (!m_state.isOnline) {
        if (showFeedback)
            AppSnackBar::showMessage(this, QStringLiteral("Connect to the internet to check your application status."));
        co_return;
    }
    QPointer<AggregatorIntakeScreen> self(this);
    AppState *state = &m_state;
    // The flag is set and shown before the wait and cleared after it. The catch below makes sure
    // that an exception cannot skip the clearing and leave the page busy.
    m_statusRefreshing = true;
    rebuild();
    try {
        // The one flag fills both arguments: the first check of a new screen passes true, the
        // timed and pulled ones pass false.
        co_await state->loadUserEnrollments(refreshFacilityWorkspaceAccess, refreshFacilityWorkspaceAccess);
    } catch (...) {
        // The enrolment loader logs and absorbs its own failures; the check still ends.
    }
    if (!self)
        co_return;
    self->m_statusRefreshing = false;
    // The time is taken when the check ends, not when it starts.
    self->m_lastStatusCheck = Clock::current().now();
    self->rebuild();
    if (showFeedback)
        AppSnackBar::showMessage(self, QStringLiteral("Application status is up to date."));
}

void AggregatorIntakeScreen::configureApplicationStatusRefresh()
{
    // The timer exists just while the registration is under review. One that is already running is
    // kept: this method runs after each rebuild, and restarting the interval each time would let
    // frequent rebuilds put off the next check again and again.
    if (m_state.aggregatorAccessState() == AggregatorAccessState::underReview) {
        if (m_statusTimer)
            return;
        m_statusTimer = TimerFactory::current().createTimer();
        connect(m_statusTimer.get(), &Timer::timeout, this, [this] { refreshApplicationStatus(false, false); });
        m_statusTimer->start(kHomeStatusInterval);
        return;
    }
    m_statusTimer.reset();
}

void AggregatorIntakeScreen::scheduleAfterFrame()
{
    // Several rebuilds in one pass of the event loop share a single afterFrame().
    if (m_afterFramePending)
        return;
    m_afterFramePending = true;
    QPointer<AggregatorIntakeScreen> self(this);
    // A zero timer fires once control is back in the event loop. Calling afterFrame() directly
    // would let it change the state and rebuild from inside the rebuild that asked for it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFrame();
    });
}

void AggregatorIntakeScreen::afterFrame()
{
    // Cleared first, because setDashboardEnabled() below may rebuild, and that rebuild must be
    // able to post its own pass.
    m_afterFramePending = false;
    // While the facility workspace is loading, the operator's access is not settled, so the
    // dashboard keeps its present on or off state until a later pass.
    if (m_state.facilityWorkspaceLoadingCount() == 0)
        setDashboardEnabled(!m_state.isAggregatorActivityRestricted());
    configureApplicationStatusRefresh();
}

void AggregatorIntakeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Most resizes stay within one layout and need no new page. m_lastDesktop holds the layout of
    // the latest build, so a rebuild follows just when the width crosses over.
    if (isDesktopLayout() != m_lastDesktop)
        rebuild();
}

void AggregatorIntakeScreen::rebuild()
{
    if (m_constructing)
        return;
    ++m_buildCount;
    // Stored before the next two steps, since applyPullToRefresh() reads it and the choice of
    // builder depends on it.
    m_lastDesktop = isDesktopLayout();
    applyPullToRefresh();
    QWidget *content = m_lastDesktop ? buildDesktop() : buildPhone();
    const int scrollY = m_scroll->verticalScrollBar()->value();
    // deleteLater() keeps the old page alive until control returns to the event loop, so a rebuild
    // started by a signal from one of its own widgets does not delete the sender in the middle of
    // its call.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    m_holder->addWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrollY);
    scheduleAfterFrame();
}

void AggregatorIntakeScreen::applyPullToRefresh()
{
    PullToRefresh *pull = PullToRefresh::of(m_scroll);
    // Both branches first look at what is attached, so repeated rebuilds in one layout neither
    // attach a second helper nor delete a missing one.
    if (m_lastDesktop && !pull) {
        PullToRefresh::attach(m_scroll, [this] { return pullToRefresh(); });
    } else if (!m_lastDesktop && pull) {
        // The indicator is reached through the helper, so it has to be deleted before the helper
        // itself.
        delete pull->indicator();
        delete pull;
    }
}

QCoro::Task<> AggregatorIntakeScreen::pullToRefresh()
{
    QPointer<AggregatorIntakeScreen> self(this);
    co_await refreshDashboard(false);
    // The screen may have gone during the first load; the second is started just on a live one.
    if (!self)
        co_return;
    co_await self->refreshApplicationStatus(false, false);
}

// ---- Layouts ----

QWidget *AggregatorIntakeScreen::buildPhone()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("homePhone"));
    auto *col = Kit::column(page, {0, 0, 0, 16}, 14);
    col->addWidget(buildPhoneHeader());
    // The side margins of 16 belong to this inner column, so the header above it spans the full
    // width.
    auto *body = Kit::column(nullptr, {16, 0, 16, 0}, 14);
    col->addLayout(body);
    // A running workspace load comes before the restricted check, because the answer to that check
    // may still change. The header stays visible in this state too.
    if (m_state.facilityWorkspaceLoadingCount() > 0) {
        body->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), page), 0, Qt::AlignHCenter);
        body->addWidget(Kit::text(QStringLiteral("Loading facility workspace…"), {14, 400, AppTheme::Palette::slate500},
                                  page, Kit::TextLook::bare), 0, Qt::AlignHCenter);
    } else if (!m_state.isAggregatorActivityRestricted()) {
        // The spinner needs both a running load and no record. Once a record is held its card
        // stays on screen, also during a later load.
        if (m_loading && !m_dashboard)
            body->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), page), 0, Qt::AlignHCenter);
        else if (!m_dashboard)
            body->addWidget(buildOverviewError());
        else
            body->addWidget(buildOverviewCard());
        // The line speaks of shown data: it follows a held record only.
        if (!m_state.isOnline && m_dashboard) {
            QLabel *offline = Kit::text(homeFacilityWords(m_state.activePrimaryFacilityType).offlineLine,
                                        {12, 400, AppTheme::Palette::slate500}, page, Kit::TextLook::bare);
            offline->setObjectName(QStringLiteral("homeOfflineLine"));
            body->addWidget(offline);
        }
        body->addWidget(Kit::text(L10n::tr(QStringLiteral("Quick Actions")), {17, 700, AppTheme::Palette::slate900}, page, Kit::TextLook::bare));
        body->addWidget(buildQuickActions(false));
        body->addWidget(Kit::text(L10n::tr(QStringLiteral("Recent Intake")), {17, 700, AppTheme::Palette::slate900}, page, Kit::TextLook::bare));
        body->addWidget(buildRecentIntakeList());
    } else {
        body->addWidget(buildApplicationWorkspace(false));
    }
    col->addStretch(1);
    return page;
}

QWidget *AggregatorIntakeScreen::buildDesktop()
{
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("homeDesktop"));
    auto *h = Kit::row(outer, {24, 20, 24, 24});
    auto *column = new QWidget(outer);
    // On wide windows the content stops growing at 1280 px.
    column->setMaximumWidth(1280);
    h->addWidget(column);
    auto *col = Kit::column(column, {0, 0, 0, 0}, 18);
    if (m_state.facilityWorkspaceLoadingCount() > 0) {
        col->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), column), 0, Qt::AlignHCenter);
        col->addWidget(Kit::text(QStringLiteral("Loading facility workspace…"), {14, 400, AppTheme::Palette::slate500},
                                 column, Kit::TextLook::bare), 0, Qt::AlignHCenter);
    } else if (m_state.isAggregatorActivityRestricted()) {
        col->addWidget(buildApplicationWorkspace(true));
    } else {
        col->addWidget(buildDesktopHeader());
        // Unlike the phone page, this one shows nothing but the header and the spinner until the
        // first load ends.
        if (m_loading && !m_dashboard) {
            col->addWidget(new BusySpinner(28, QColor(AppTheme::Palette::green700), column), 0, Qt::AlignHCenter);
        } else if (!m_dashboard) {
            // Without the live record the actions and the recent intake, which are read on
            // this device, are still offered.
            col->addWidget(buildOverviewError());
            col->addWidget(buildQuickActions(true));
            col->addWidget(buildRecentIntakeTable());
        } else {
            col->addWidget(buildKpiRow());
            col->addWidget(buildQuickActions(true));
            auto *row = Kit::row(nullptr, 18);
            // The stretch factors 13 and 7 share the width 65 to 35: of 1280 px less the gap of
            // 18, the table gets about 820 and the storage panel about 442.
            row->addWidget(buildRecentIntakeTable(), 13);
            row->addWidget(buildStoragePanel(), 7, Qt::AlignTop);
            col->addLayout(row);
        }
    }
    col->addStretch(1);
    return outer;
}

QCoro::Task<> AggregatorIntakeScreen::showLogoutDialog()
{
    QPointer<AggregatorIntakeScreen> self(this);
    AppState *state = &m_state;
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Lock App"), QStringLiteral("lock"), 420);
    // Worked out before the dialog opens and captured by value, so the body builder does not reach
    // back into the screen.
    const QString lockText = LockTexts::lockAppReturn(m_state.isBiometricCheckAvailable());
    const ResponsiveModal::BodyBuilder body = [lockText](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("homeLockDialog"));
        auto *column = Kit::column(content, {20, 4, 20, 20}, 16);
        column->addWidget(Kit::text(lockText, {14, 400, AppTheme::Palette::slate600}, content, Kit::TextLook::bare));
        QPushButton *cancel = homeButton(QStringLiteral("Cancel"), false, content);
        cancel->setObjectName(QStringLiteral("homeLockCancel"));
        QPushButton *lock = homeButton(QStringLiteral("Lock App"), true, content);
        lock->setObjectName(QStringLiteral("homeLockConfirm"));
        Kit::addAnswerRow(column, modal, cancel, lock);
        return content;
    };
    const std::optional<QVariant> choice = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // A dialog closed without an answer gives no value, and Cancel must not lock either, so
    // anything but a true answer ends here.
    if (!self || !choice || !choice->toBool())
        co_return;
    // The navigator is looked up while the screen is known to be alive. It is held weakly as well,
    // because it can go away while the app is being locked.
    QPointer<Navigator> root(homeRootNavigator(self));
    co_await state->lockApp();
    // A home that went away meanwhile does not navigate.
    if (!self || !root)
        co_return;
    root->resetTo(QStringLiteral("/"));
}

void AggregatorIntakeScreen::runGated(const std::function<void()> &action)
{
    // Access is checked when the action is triggered, not when its button was built, so a
    // restriction that arrived in between still opens the gate dialog instead.
    if (m_state.isAggregatorActivityRestricted()) {
        showAggregatorGateDialog(this, m_state);
        return;
    }
    action();
}
