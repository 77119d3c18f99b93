/*
 * Drives a screen with three states, loading, failed and loaded, where a load writes the state
 * fields and render() builds one body widget from them. reload() numbers its load, shows the
 * spinner, awaits the summary and then stores either the summary or the exception before rendering
 * again. The constructor, a pull on the hub, the refresh and retry buttons and the closing of an
 * opened page lead into reload(). Hub actions go through runAction(), which either refreshes or
 * maps the action to a route and a page class and pushes that page. Callbacks and the coroutine
 * hold a QPointer to the screen, because they can run after it has been destroyed.
 */
#include "screens/aggregator/finance/finance_workspace_screen.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/finance/finance_hub_hero.h"
#include "screens/aggregator/finance/finance_hub_view.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_error_state_view.h"
#include "widgets/busy_spinner.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace {

using WorkspaceAction = FinanceHubRules::Action;

// True while `page` is the navigator's top page with another page below it.
bool financeWsHasPageBelow(QWidget *page)
{
    // A page outside any navigator yields null here and counts as having nothing below it, which
    // hides the back button.
    Navigator *navigator = SafeNavigation::navigatorOf(page);
    return navigator && navigator->canPop() && navigator->currentWidget() == page;
}

// An empty text gives an icon-only button with a 20 pixel icon, as for the back arrow; with a
// label the icon shrinks to 16, as for "Refresh".
QPushButton *financeWsBarButton(const QString &name, const QString &icon, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setIcon(ShellIcon::icon(icon, text.isEmpty() ? 20 : 16, Qt::white));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; font-size: 14px; font-weight: 600;"
        " padding: 6px 10px; min-height: 0; border-radius: 8px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 30); }"));
    return button;
}

} // namespace

// The column has to exist before reload() is called, because reload() renders the loading body
// into it before its first suspension. The listener is registered before that too, but it ignores
// changes until a load has succeeded, since the other two bodies show nothing taken from the
// AppState.
FinanceWorkspaceScreen::FinanceWorkspaceScreen(QWidget *parent, AppState *state)
    : QWidget(parent)
    , m_state(state ? state : &AppState::instance())
{
    m_column = Kit::screenColumn(this, QStringLiteral("financeWorkspaceScreen"), "slate50");
    // Loaded, the hub follows the AppState (a new operating currency) without a new load.
    QPointer<FinanceWorkspaceScreen> self(this);
    m_listener = m_state->addListener([self] {
        if (self && self->m_loadState == LoadState::loaded)
            self->render();
    });
    reload();
}

FinanceWorkspaceScreen::~FinanceWorkspaceScreen()
{
    // The AppState is held by plain pointer and used here, so one passed to the constructor must
    // outlive the screen.
    m_state->removeListener(m_listener);
}

void FinanceWorkspaceScreen::refresh()
{
    reload();
}

// Runs up to the co_await within the caller's call, so the spinner is already in place when
// refresh() returns. The previous summary stays in m_summary during the load, and render() leaves
// it unused because the state is no longer loaded.
QCoro::Task<> FinanceWorkspaceScreen::reload()
{
    QPointer<FinanceWorkspaceScreen> self(this);
    AppState *state = m_state;
    // Overlapping loads are told apart by this number. If load 1 is still running when a refresh
    // starts load 2, m_generation becomes 2, so load 1 finds 1 != 2 when it ends and leaves the
    // fields to load 2, whichever finishes first.
    const quint64 generation = ++m_generation;
    m_loadState = LoadState::loading;
    m_failure = nullptr;
    render();
    std::optional<FinanceHubSummary> loaded;
    // The exception is caught and handed back as a pointer, so a failed load becomes a state to
    // show rather than an error escaping from a task nobody awaits. The lambda may capture locals
    // by reference because they live in this coroutine's frame until the await is over.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        loaded = co_await FinanceHubSummary::load(*state);
    });
    // A load that a refresh replaced is no longer listened to.
    if (!self || generation != self->m_generation)
        co_return;
    // State, failure and summary change together before render() reads them. A failure drops the
    // old summary, so summary() does not offer stale figures beside the error view.
    if (failure) {
        self->m_loadState = LoadState::failed;
        self->m_failure = failure;
        self->m_summary.reset();
    } else {
        self->m_loadState = LoadState::loaded;
        self->m_summary = loaded;
    }
    self->render();
}

// Replaces the whole body instead of updating it. The old one is taken out of the column and
// hidden at once, so the two are not visible together even though its deletion is deferred.
void FinanceWorkspaceScreen::render()
{
    // The scroll position survives only when one hub directly replaces another, as after an
    // AppState change. A reload puts the loading body in between, which is not a FinanceHubView,
    // so the hub that follows it starts at 0.
    int keptScroll = 0;
    if (m_body) {
        if (auto *hub = qobject_cast<FinanceHubView *>(m_body))
            keptScroll = hub->scrollArea()->verticalScrollBar()->value();
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->setParent(nullptr);
        // Later: the old body may be the one whose button started this render.
        m_body->deleteLater();
        m_body = nullptr;
    }
    QPointer<FinanceWorkspaceScreen> self(this);
    if (m_loadState == LoadState::loaded && m_summary) {
        // The hub receives the currency as it is now, which is why a change of currency needs a
        // new render but no new load.
        auto *hub = new FinanceHubView(*m_summary, m_state->operatingCurrency,
                                       [self](WorkspaceAction action) {
                                           if (self)
                                               self->runAction(action);
                                       },
                                       this);
        FinanceHero *hero = hub->hero();
        connect(hero->backButton(), &QPushButton::clicked, this, [self] {
            if (self)
                SafeNavigation::popOrReplace(self);
        });
        // Decided anew by every render, from the navigator's stack at that moment.
        hero->backButton()->setVisible(financeWsHasPageBelow(this));
        m_body = hub;
        // Pulled down, the workspace reloads; the indicator comes down to just below the hero.
        PullToRefresh::attachInstant(hub->scrollArea(), [self] { if (self) self->refresh(); })->setIndicatorOffset(228);
        m_column->addWidget(hub, 1);
        hub->show();
        // Set after the hub is in the layout and shown, because a scroll bar clamps its value to
        // its current range and an unlaid-out area may have none.
        hub->scrollArea()->verticalScrollBar()->setValue(keptScroll);
        return;
    }

    // Loading and failed share this body: the same app bar with its back button, and below it
    // either the spinner or the error view.
    auto *body = new QWidget(this);
    body->setObjectName(m_loadState == LoadState::failed ? QStringLiteral("financeWorkspaceFailed")
                                                         : QStringLiteral("financeWorkspaceLoading"));
    auto *column = Kit::column(body, {0, 0, 0, 0}, 0);
    auto *bar = new QFrame(body);
    bar->setObjectName(QStringLiteral("financeAppBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#financeAppBar { background: %green900; }")));
    auto *row = Kit::row(bar, {8, 0, 12, 0}, 4);
    QPushButton *back = financeWsBarButton(QStringLiteral("financeBackButton"), QStringLiteral("arrow_back"), QString(), bar);
    back->setToolTip(QStringLiteral("Back"));
    back->setVisible(financeWsHasPageBelow(this));
    connect(back, &QPushButton::clicked, this, [self] {
        if (self)
            SafeNavigation::popOrReplace(self);
    });
    row->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Finance Workspace"), bar);
    title->setObjectName(QStringLiteral("financeAppBarTitle"));
    title->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 18px; font-weight: 700; background: transparent; }"));
    row->addSpacing(8);
    row->addWidget(title, 1);
    // While loading there is no refresh button; on failure this one and the error view's retry
    // both call refresh().
    if (m_loadState == LoadState::failed) {
        QPushButton *refresh =
            financeWsBarButton(QStringLiteral("financeRefreshButton"), QStringLiteral("refresh"), QStringLiteral("Refresh"), bar);
        connect(refresh, &QPushButton::clicked, this, [self] {
            if (self)
                self->refresh();
        });
        row->addWidget(refresh);
    }
    column->addWidget(bar);
    if (m_loadState == LoadState::failed) {
        AppErrorStateView *error = financeErrorWidget(
            m_failure,
            [self] {
                if (self)
                    self->refresh();
            },
            body);
        column->addWidget(error, 1);
    } else {
        auto *centre = new QWidget(body);
        auto *middle = new QVBoxLayout(centre);
        middle->addStretch(1);
        auto *spinner = new BusySpinner(36, QColor(AppTheme::Palette::green700), centre);
        spinner->setObjectName(QStringLiteral("financeWorkspaceSpinner"));
        middle->addWidget(spinner, 0, Qt::AlignHCenter);
        middle->addStretch(1);
        column->addWidget(centre, 1);
    }
    m_body = body;
    m_column->addWidget(body, 1);
    body->show();
}

// The switch has no default, so the compiler can warn when a new action is left out. The refresh
// action opens no page and gives an empty string.
QString FinanceWorkspaceScreen::pageClassOf(FinanceHubRules::Action action)
{
    switch (action) {
    case WorkspaceAction::refresh: return QString();
    case WorkspaceAction::purchaseContracts: return QStringLiteral("FinancePurchaseContractsScreen");
    case WorkspaceAction::settlements: return QStringLiteral("FinanceSettlementsScreen");
    case WorkspaceAction::creditApprovals: return QStringLiteral("FinanceCreditApprovalsScreen");
    case WorkspaceAction::deductionDisputes: return QStringLiteral("FinanceCreditDisputesScreen");
    case WorkspaceAction::remittanceBatches: return QStringLiteral("FinanceRemittanceBatchesScreen");
    case WorkspaceAction::guaranteeShortfalls: return QStringLiteral("FinanceGuaranteeShortfallsScreen");
    case WorkspaceAction::settlementAdjustments: return QStringLiteral("FinanceSettlementAdjustmentsScreen");
    case WorkspaceAction::seasonPolicies: return QStringLiteral("CooperativePolicyWorkspaceScreen");
    case WorkspaceAction::partnerAgrovets: return QStringLiteral("CooperativePartnershipsScreen");
    case WorkspaceAction::memberLimits: return QStringLiteral("FacilityDuvevorScreen");
    }
    return QString();
}

// Three pages have a route path of their own; the others use their class name as the route, so
// settlements gives "FinanceSettlementsScreen" from both functions.
QString FinanceWorkspaceScreen::routeOf(FinanceHubRules::Action action)
{
    switch (action) {
    case WorkspaceAction::seasonPolicies: return QStringLiteral("/aggregator/policies");
    case WorkspaceAction::partnerAgrovets: return QStringLiteral("/aggregator/partnerships");
    case WorkspaceAction::memberLimits: return QStringLiteral("/aggregator/duvevor");
    default: return pageClassOf(action);
    }
}

void FinanceWorkspaceScreen::runAction(FinanceHubRules::Action action)
{
    // Handled first because refresh has neither route nor page class to hand to open().
    if (action == WorkspaceAction::refresh) {
        refresh();
        return;
    }
    QVariantMap values;
    // The partnerships screen and the farmer roster say they were opened from here.
    // The partnerships page reads its route argument under "initialArguments"; the roster
    // reads the map itself.
    const QVariantMap fromFinance{{QStringLiteral("from"), QStringLiteral("finance")}};
    if (action == WorkspaceAction::partnerAgrovets)
        values.insert(QStringLiteral("initialArguments"), fromFinance);
    else if (action == WorkspaceAction::memberLimits)
        values = fromFinance;
    open(routeOf(action), pageClassOf(action), values);
}

// The page's result is ignored: even a page left without changes causes a reload. If the workspace
// is gone by then, the callback does nothing.
void FinanceWorkspaceScreen::open(const QString &route, const QString &pageClass, const QVariantMap &values)
{
    QPointer<FinanceWorkspaceScreen> self(this);
    FinancePageLinks::pushRegistered(
        this, route, pageClass, values,
        // Whatever happened on the page, the whole summary is read again.
        [self](const QVariant &) {
            if (self)
                self->refresh();
        });
}
