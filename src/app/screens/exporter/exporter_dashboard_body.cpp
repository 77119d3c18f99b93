/*
 * Loads the exporter's data through AppState, keeps it in m_lists and a few flags, and rebuilds
 * the whole content widget from them. Control runs in a loop: a state change, a workflow tick, a
 * resize or a user action leads to loadDashboard or scheduleRender, and both end in render, which
 * derives its counts anew and reads the access state. Coroutines and callbacks hold a QPointer to
 * the body, because it can be destroyed while a load is pending or a page is open. Screens open
 * through openScreen, which checks approval again at the moment of the click.
 */
#include "screens/exporter/exporter_dashboard_body.h"

#include "screens/exporter/exporter_dashboard_cards.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"
#include "services/exporter/exporter_desktop_navigation.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// In the action items the darker colour of a pair is passed first and its pale fill second. The
// storage tiles reuse the green and amber foregrounds with still paler fills of their own.
const QColor kDashboardGreen(AppTheme::Palette::green700);
const QColor kDashboardGreenFill(AppTheme::Palette::green100);
const QColor kDashboardBlue(AppTheme::Palette::blue700);
const QColor kDashboardBlueFill(AppTheme::Palette::blue100);
const QColor kDashboardAmber(AppTheme::Palette::amber700);
const QColor kDashboardAmberFill(AppTheme::Palette::amber100);

// Gives the row callbacks one way to read the id that they pass on as "consignmentId". A row
// without the key hands an invalid QVariant to plainText.
QString consignmentIdOf(const QVariantMap &row)
{
    return ExporterValues::plainText(row.value(QStringLiteral("exporter_consignment_id")));
}

} // namespace

// The layout must exist before the first render, which adds the content widget to it. m_loading
// starts out true, so that first render shows the spinner until the initial load ends.
ExporterDashboardBody::ExporterDashboardBody(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("exporterDashboardBody"));
    m_layout = Kit::column(this, {0, 0, 0, 0});
    // A state change only redraws from the lists already held; it does not fetch anything.
    connect(&m_state, &AppState::changed, this, &ExporterDashboardBody::scheduleRender);
    // The lambda leaves `initial` at false, so a refresh keeps the present content on screen
    // instead of replacing it with the spinner. The returned task is dropped, and the coroutine
    // still runs to its end.
    connect(&ExporterWorkflowRefresh::instance(), &ExporterWorkflowRefresh::changed, this, [this] { loadDashboard(); });
    render();
    loadDashboard(true);
}

ExporterDashboardBody::~ExporterDashboardBody() = default;

// Every state other than verified counts as restricted, so a state added to the enum later is
// restricted too until it is handled here.
bool ExporterDashboardBody::isRestricted() const
{
    return m_state.exporterAccessState() != ExporterAccessState::verified;
}

// Collects everything into locals, then copies it to the members in one go after the last await. A
// render that happens in between therefore sees the old lists in full, not a mix of old and new.
// Exceptions from the loads end here as the `failed` flag and do not reach the caller.
QCoro::Task<> ExporterDashboardBody::loadDashboard(bool initial)
{
    QPointer<ExporterDashboardBody> self(this);
    // Copied out because m_state is a member: after a suspension the body may be gone, and reading
    // m_state through `this` would touch freed memory. AppState itself has to outlive the load.
    AppState *state = &m_state;
    if (initial) {
        m_loading = true;
        render();
    }
    ExporterDashboardRules::Lists lists;
    bool manager = false;
    // Doubles as the mark of a full load. It stays empty when the account is not verified, and
    // that picks the last of the three outcomes below.
    std::optional<bool> blending;
    bool failed = false;
    try {
        lists.applications = co_await state->loadExporterApplications();
        // Checked after the applications have arrived, so a state that changed during that wait is
        // the one that counts. An unverified account skips the warehouse loads altogether.
        if (state->exporterAccessState() == ExporterAccessState::verified) {
            // The six loads run at once; each Task starts when it is made.
            QCoro::Task<QList<QVariantMap>> dispatches = state->loadExporterPendingDispatches();
            QCoro::Task<QList<QVariantMap>> inventory = state->loadExporterInventory();
            QCoro::Task<QList<QVariantMap>> quarantined = state->loadExporterQuarantinedReceipts();
            QCoro::Task<QList<ConsignmentRecord>> consignments = state->loadExporterConsignments();
            QCoro::Task<bool> isManager = state->isExporterOrganizationManager();
            QCoro::Task<QList<QVariantMap>> staging = state->loadExporterStagingLots();
            // The braces await the six tasks from left to right, and each failure is held as a
            // value rather than thrown at once. All six are thus finished before the rethrow. If
            // inventory and staging both fail, the inventory failure is the one passed on.
            const std::exception_ptr failure = Awaited::firstFailure({
                co_await Awaited::failureOf(std::move(dispatches), lists.pendingDispatches),
                co_await Awaited::failureOf(std::move(inventory), lists.inventory),
                co_await Awaited::failureOf(std::move(quarantined), lists.quarantinedReceipts),
                co_await Awaited::failureOf(std::move(consignments), lists.consignments),
                co_await Awaited::failureOf(std::move(isManager), manager),
                co_await Awaited::failureOf(std::move(staging), lists.stagingLots),
            });
            // Rethrown into the outer catch, so one failed load discards the results of the other
            // five as well.
            if (failure)
                std::rethrow_exception(failure);
            bool canBlend = true;
            // Has its own try so that a failure here does not throw away the six lists just
            // loaded.
            try {
                const QVariantMap capabilities = co_await state->loadExporterWarehouseCapabilities();
                const QVariant value = capabilities.value(QStringLiteral("can_blend_inventory"));
                // Only a real boolean true turns blending on. An answer with the key missing, or
                // with the text "true", gives false, whereas a call that throws leaves it on.
                canBlend = value.typeId() == QMetaType::Bool && value.toBool();
            } catch (...) {
                canBlend = true; // a failing capability check leaves blending on
            }
            blending = canBlend;
        }
    } catch (...) {
        failed = true;
    }
    // From here on the members are written, so this check has to come after the last await and
    // before the first use of `self`.
    if (!self)
        co_return;
    if (failed) {
        // No message: the previous lists stay.
        self->m_loading = false;
    } else if (blending) {
        // A full load replaces lists and flags together, so the manager tile and the review list
        // match the same answer.
        self->m_lists = lists;
        self->m_manager = manager;
        self->m_blendingEnabled = *blending;
        self->m_loading = false;
    } else {
        // For an unverified account the warehouse lists are emptied, so stock from an earlier
        // verified load does not linger. The applications stay, because the registration card
        // shows the first of them.
        self->m_lists = ExporterDashboardRules::Lists{};
        self->m_lists.applications = lists.applications;
        self->m_loading = false;
    }
    self->render();
    // Emitted for failed loads too, so a waiting pull to refresh ends either way. Nothing touches
    // `self` afterwards, which lets a receiver delete the body.
    Q_EMIT self->loaded();
}

// A screen with a view switches the workstation on desktop. Without a view, or on a narrow window,
// the page is pushed. Callers that pass std::nullopt therefore get a page even on desktop.
void ExporterDashboardBody::openScreen(const QString &pageClass, std::optional<ExporterDesktopView> view,
                                       const QVariantMap &values)
{
    const bool verified = !isRestricted();
    if (view && DesktopModalHelper::isDesktop(this)) {
        // The exemption for views that open without approval applies only on this path; pushing a
        // page always needs a verified account.
        if (verified || ExporterDesktopViews::opensWithoutApproval(*view))
            m_state.setExporterDesktopView(*view);
        else
            showRestrictedMessage();
        // Leaves in both cases, so a refused view shows its message once and does not go on to the
        // page path.
        return;
    }
    if (verified)
        ExporterPageOpening::pushPageOfClass(this, pageClass, values);
    else
        showRestrictedMessage();
}

void ExporterDashboardBody::showRestrictedMessage()
{
    ShellGates::showSnackBar(this, QString::fromLatin1(ShellGates::kExporterGateText), ShellGates::kGateSnackDuration);
}

void ExporterDashboardBody::showBlendDisabledMessage()
{
    ShellGates::showSnackBar(this, QStringLiteral("Blending is not enabled for this export warehouse."),
                             ShellGates::kGateSnackDuration);
}

// The message is picked after the reload, so it reports the state just read and not the one before
// the tap. When the reload returns false the body is gone, and neither `this` nor m_state may be
// used.
QCoro::Task<> ExporterDashboardBody::checkApplicationStatus()
{
    if (!co_await reloadWithEnrollments())
        co_return;
    ShellGates::showSnackBar(this, ExporterDashboardRules::statusCheckMessage(m_state.exporterAccessState()),
                             ShellGates::kGateSnackDuration);
}

QCoro::Task<> ExporterDashboardBody::openRegistration()
{
    QPointer<ExporterDashboardBody> self(this);
    const QVariant result = co_await ExporterPageOpening::pushRouteForResult(this, QStringLiteral("/exporter/register"));
    // Leaving the page without submitting gives no boolean true, and then nothing is reloaded.
    const bool submitted = result.typeId() == QMetaType::Bool && result.toBool();
    // `self` has to be checked before reloadWithEnrollments, which is called on `this`: the body
    // may have been destroyed while the registration page was open.
    if (!self || !submitted)
        co_return;
    co_await reloadWithEnrollments();
}

QCoro::Task<bool> ExporterDashboardBody::reloadWithEnrollments()
{
    QPointer<ExporterDashboardBody> self(this);
    // The failure is awaited and dropped, so the dashboard is loaded even when this read fails.
    // The enrollments come first because loadDashboard decides by the access state which lists to
    // fetch.
    co_await Awaited::failureOf(m_state.reloadExporterEnrollments());
    if (!self)
        co_return false;
    co_await loadDashboard(false);
    // The body can also go away during the second await, so the pointer is tested again; callers
    // rely on true meaning that `this` still exists.
    co_return !self.isNull();
}

void ExporterDashboardBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a change between the two layouts rebuilds the content; other resizes leave it to the Qt
    // layouts. render stores the new mode, which stops further requests.
    if (DesktopModalHelper::isDesktop(this) != m_desktopLayout)
        scheduleRender();
}

void ExporterDashboardBody::scheduleRender()
{
    // Coalesced and queued: a tap that changes the state never deletes its own button.
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    // With `this` as context, Qt drops the queued call if the body is destroyed first. Three
    // changes within one event give a single render.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before render, so a change raised while rendering queues another pass instead of
        // being lost.
        m_renderQueued = false;
        render();
    }, Qt::QueuedConnection);
}

// The row is made without a parent; the layout that the caller adds it to takes ownership.
// `objectName` names the button, while the label has the same name in every heading.
QWidget *ExporterDashboardBody::heading(const QString &title, const QString &button, const QString &objectName,
                                        std::function<void()> onPress)
{
    auto *row = new QWidget;
    auto *layout = Kit::row(row, {0, 4, 0, 0});
    QLabel *label = Kit::text(title, {16, 700}, row, Kit::TextLook::body);
    label->setObjectName(QStringLiteral("dashboardHeading"));
    // The stretch gives the title all the spare width and pushes the button to the right end.
    layout->addWidget(label, 1);
    QPushButton *action = Kit::textButton(button, row);
    action->setObjectName(objectName);
    connect(action, &QPushButton::clicked, row, [onPress] { onPress(); });
    layout->addWidget(action);
    return row;
}

// Each tile's effect is wrapped twice: `open` or a message says what happens, and `gated` decides
// whether it may. Restriction, blending and stock are captured as they are at build time, so the
// tiles depend on a new render after each change.
QWidget *ExporterDashboardBody::buildQuickActions(const ExporterDashboardRules::Derived &derived, bool restricted)
{
    QPointer<ExporterDashboardBody> self(this);
    // Restriction is tested before the effect runs. A restricted account with no stock thus gets
    // the restricted message, not the one about receiving stock first.
    auto gated = [self, restricted](std::function<void()> effect) {
        return [self, restricted, effect] {
            if (!self)
                return;
            if (restricted)
                self->showRestrictedMessage();
            else
                effect();
        };
    };
    // The lambda keeps the bare `const char *` and reads it at the click, so callers must pass
    // string literals or other text that lives as long as the program.
    auto open = [self](const char *pageClass, ExporterDesktopView view) {
        return [self, pageClass, view] {
            if (self)
                self->openScreen(QString::fromLatin1(pageClass), view);
        };
    };
    using V = ExporterDesktopView;
    QuickActionGroup intake{QStringLiteral("Warehouse Intake & QC"),
                            QStringLiteral("Receive dispatches, verify coffee quality and manage warehouse stock"),
                            {}};
    intake.items.append({QStringLiteral("Receive coffee"), QStringLiteral("inbox"), kDashboardGreen, kDashboardGreenFill,
                         gated(open("ExporterIncomingScreen", V::incoming)), QStringLiteral("Incoming trucks"), {}});
    intake.items.append({QStringLiteral("Export inventory"), QStringLiteral("inventory_box"), kDashboardGreen,
                         kDashboardGreenFill, gated(open("ExporterInventoryScreen", V::inventory)),
                         QStringLiteral("Warehoused lots"), {}});
    const bool blending = m_blendingEnabled;
    // Starts as the normal action and is swapped when blending is off, so the tile stays visible
    // and explains itself when tapped.
    std::function<void()> blendEffect = open("ExporterStagingLotsScreen", V::stagingLots);
    if (!blending)
        blendEffect = [self] {
            if (self)
                self->showBlendDisabledMessage();
        };
    intake.items.append({QStringLiteral("Prepare / blend stock"), QStringLiteral("merge"), kDashboardBlue,
                         kDashboardBlueFill, gated(blendEffect),
                         blending ? QStringLiteral("Staging lots") : QStringLiteral("Not enabled for warehouse"), {}});
    // The last field carries a count on this tile, on the manager review and on the shipment tile;
    // the others leave it empty.
    intake.items.append({QStringLiteral("Quarantine review"), QStringLiteral("assignment_late"), kDashboardAmber,
                         kDashboardAmberFill, gated(open("ExporterQuarantineScreen", V::quarantine)),
                         QStringLiteral("Flagged receipts"), derived.quarantined});
    // Added last, so leaving it out for someone who is not a manager does not shift the other
    // tiles.
    if (m_manager)
        intake.items.append({QStringLiteral("Manager review"), QStringLiteral("verified_user"), kDashboardBlue,
                             kDashboardBlueFill, gated(open("ExporterConsignmentReviewsScreen", V::managerReview)),
                             QStringLiteral("Sign-off approval"), int(derived.pendingReviews.size())});

    QuickActionGroup logistics{QStringLiteral("Consignment Logistics & Shipping"),
                               QStringLiteral("EUDR compliance dossiers, customs clearance & maritime dispatch"),
                               {}};
    const int available = derived.available;
    std::function<void()> draftEffect = open("ExporterDraftConsignmentScreen", V::draftConsignment);
    // Decided from the count at build time: with 0 available the tap only shows a hint, from 1 on
    // it opens the draft screen.
    if (available == 0)
        draftEffect = [self] {
            if (self)
                ShellGates::showSnackBar(self, QStringLiteral("Receive accepted stock before creating a draft consignment."),
                                         ShellGates::kGateSnackDuration);
        };
    logistics.items.append({QStringLiteral("Draft consignment"), QStringLiteral("description"), kDashboardGreen,
                            kDashboardGreenFill, gated(draftEffect), QStringLiteral("Build container"), {}});
    logistics.items.append({QStringLiteral("Consignments"), QStringLiteral("local_shipping"), kDashboardGreen,
                            kDashboardGreenFill, gated(open("ExporterConsignmentsScreen", V::consignments)),
                            QStringLiteral("Contract tracking"), {}});
    logistics.items.append({QStringLiteral("Record shipment"), QStringLiteral("history"), kDashboardBlue, kDashboardBlueFill,
                            gated(open("ExporterRecordShipmentScreen", V::recordShipment)),
                            QStringLiteral("Bill of lading"), derived.readyToShip});
    auto *actions = new ResponsiveRoleQuickActions(intake, logistics);
    actions->setObjectName(QStringLiteral("exporterQuickActions"));
    return actions;
}

QWidget *ExporterDashboardBody::buildDesktopStorageBayCard(int available, int expected, int quarantined)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 12, QMargins(18, 18, 18, 18));
    card->setObjectName(QStringLiteral("storageBayCard"));
    Kit::columnOf(card)->addWidget(
        Kit::text(QStringLiteral("Warehouse Storage & Bay Status"), {15, 700}, card, Kit::TextLook::body));
    auto *tiles = Kit::row(nullptr, 10);
    // Builds one label-over-number box. `name` serves both as object name and as the selector of
    // the style sheet, so it must differ between tiles and be a valid selector.
    auto tile = [card](const QString &label, const QString &value, const QColor &fg, const QColor &bg, const char *name) {
        auto *box = new QFrame(card);
        box->setObjectName(QString::fromLatin1(name));
        box->setAttribute(Qt::WA_StyledBackground, true);
        // Selecting by name keeps the background off the labels inside, since QLabel is itself a
        // QFrame. HexArgb writes the alpha first, the order Qt style sheets expect for eight
        // digits.
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                               .arg(QString::fromLatin1(name), bg.name(QColor::HexArgb)));
        auto *layout = Kit::column(box, {12, 10, 12, 10});
        layout->addWidget(Kit::text(label,
                                    {12, 400, AppTheme::readableOn(QColor::fromRgba(AppTheme::Palette::slate500), bg)},
                                    box, Kit::TextLook::body));
        QLabel *number = Kit::text(value, {16, 700, AppTheme::readableOn(fg, bg)}, box, Kit::TextLook::body);
        number->setObjectName(QStringLiteral("storageTileValue"));
        layout->addWidget(number);
        // The shown text is also kept on the frame, so it can be read there without looking up the
        // label.
        box->setProperty("value", value);
        return box;
    };
    // One receipt is enough to turn the tile amber; 0 leaves it in neutral slate.
    const bool flagged = quarantined >= 1;
    // Only exactly 1 takes the singular: 1 gives "1 Lot", while 0 gives "0 Lots" and 2 gives "2
    // Lots". The receipts and shipments below follow the same rule.
    tiles->addWidget(tile(QStringLiteral("Ready to Ship"),
                          QString::number(available) + (available == 1 ? QStringLiteral(" Lot") : QStringLiteral(" Lots")),
                          kDashboardGreen, QColor(AppTheme::Palette::green50), "readyToShipTile"),
                     1);
    tiles->addWidget(tile(QStringLiteral("Quarantined"),
                          QString::number(quarantined) +
                              (quarantined == 1 ? QStringLiteral(" Receipt") : QStringLiteral(" Receipts")),
                          flagged ? kDashboardAmber : QColor::fromRgba(AppTheme::Palette::slate600),
                          flagged ? QColor(AppTheme::Palette::amber50) : QColor::fromRgba(AppTheme::Palette::slate100),
                          "quarantinedTile"),
                     1);
    Kit::columnOf(card)->addLayout(tiles);
    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200;")));
    Kit::columnOf(card)->addWidget(divider);
    auto *inflow = new QHBoxLayout;
    inflow->addWidget(Kit::text(QStringLiteral("Active Dispatch Inflows"),
                                {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body),
                      1);
    QLabel *expectedText =
        Kit::text(QString::number(expected) +
                      (expected == 1 ? QStringLiteral(" shipment expected") : QStringLiteral(" shipments expected")),
                  {13, 700}, card, Kit::TextLook::body);
    expectedText->setObjectName(QStringLiteral("expectedShipments"));
    inflow->addWidget(expectedText);
    Kit::columnOf(card)->addLayout(inflow);
    return card;
}

// The first callback opens the whole queue and has a desktop view. The second opens one review and
// has none, so it is pushed as a page with the id of its row.
QWidget *ExporterDashboardBody::buildPendingReviews(const ExporterDashboardRules::Derived &derived)
{
    QPointer<ExporterDashboardBody> self(this);
    return ExporterDashboardCards::pendingReviewsList(
        derived.pendingReviews,
        [self] {
            if (self)
                self->openScreen(QStringLiteral("ExporterConsignmentReviewsScreen"), ExporterDesktopView::managerReview);
        },
        [self](const QVariantMap &row) {
            if (self)
                self->openScreen(QStringLiteral("ExporterConsignmentReviewScreen"), std::nullopt,
                                 {{QStringLiteral("consignmentId"), consignmentIdOf(row)}});
        });
}

// The callback hands over the row along with its id, so the readiness page receives the values
// this list was built from.
QWidget *ExporterDashboardBody::buildRecentConsignments(const ExporterDashboardRules::Derived &derived, bool restricted)
{
    QPointer<ExporterDashboardBody> self(this);
    return ExporterDashboardCards::recentConsignmentsList(derived.drafts, restricted, [self](const QVariantMap &row) {
        if (self)
            self->openScreen(QStringLiteral("ExporterConsignmentReadinessScreen"), std::nullopt,
                             {{QStringLiteral("consignmentId"), consignmentIdOf(row)}, {QStringLiteral("consignment"), row}});
    });
}

// Takes the dispatches straight from m_lists, whereas the other two lists come from the derived
// values.
QWidget *ExporterDashboardBody::buildRecentIncoming(bool restricted)
{
    QPointer<ExporterDashboardBody> self(this);
    return ExporterDashboardCards::recentIncomingList(m_lists.pendingDispatches, restricted, [self] {
        if (self)
            self->openScreen(QStringLiteral("ExporterIncomingScreen"), ExporterDesktopView::incoming);
    });
}

// Rebuilds everything instead of updating widgets, so what is shown depends only on the members,
// the access state and the window. State held inside the old widgets, such as focus, is lost with
// each pass.
void ExporterDashboardBody::render()
{
    // Stored before the early return for loading, so resizeEvent compares against the right mode
    // while the spinner is showing as well.
    m_desktopLayout = DesktopModalHelper::isDesktop(this);
    // The old content leaves the layout and is hidden at once, so it does not show beside the new
    // one. Deletion waits for the event loop, because render may have been reached from a click on
    // one of its buttons.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("exporterDashboardContent"));
    auto *column = Kit::column(m_content, {0, 0, 0, 0}, 18);
    m_layout->addWidget(m_content);
    if (m_loading) {
        auto *spinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 32, m_content);
        column->addSpacing(48);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addSpacing(48);
        return;
    }
    QPointer<ExporterDashboardBody> self(this);
    const bool restricted = isRestricted();
    const bool verified = !restricted;
    const ExporterDashboardRules::Derived derived = ExporterDashboardRules::derive(m_lists);
    // Points into m_lists and goes stale once a load assigns that member. The null case stands for
    // an exporter with no application yet.
    const QVariantMap *application = m_lists.applications.isEmpty() ? nullptr : &m_lists.applications.first();
    if (restricted) {
        // Both callbacks start coroutines and drop the task; the results show up through the
        // render at the end of the reload.
        column->addWidget(ExporterDashboardCards::registrationStatusCard(
            m_state.exporterAccessState(), application,
            [self] {
                if (self)
                    self->openRegistration();
            },
            [self] {
                if (self)
                    self->checkApplicationStatus();
            }));
    }
    // "View All" of a list opens its screen, or says why a restricted account cannot.
    auto viewAll = [self, restricted](const QString &screen, ExporterDesktopView view) {
        return [self, restricted, screen, view] {
            if (!self)
                return;
            if (restricted)
                self->showRestrictedMessage();
            else
                self->openScreen(screen, view);
        };
    };
    const auto viewAllConsignments =
        viewAll(QStringLiteral("ExporterConsignmentsScreen"), ExporterDesktopView::consignments);
    const auto viewAllIncoming = viewAll(QStringLiteral("ExporterIncomingScreen"), ExporterDesktopView::incoming);
    // Has no restricted branch of its own, because its heading is only built for a verified
    // manager and openScreen tests approval again anyway.
    auto openQueue = [self] {
        if (self)
            self->openScreen(QStringLiteral("ExporterConsignmentReviewsScreen"), ExporterDesktopView::managerReview);
    };
    // On a narrow window all goes into one column, with the overview card in place of the storage
    // card of the desktop.
    if (!m_desktopLayout) {
        column->addWidget(ExporterDashboardCards::warehouseOverviewCard(application, derived.expected, derived.available,
                                                                        derived.quarantined, verified));
        column->addWidget(buildQuickActions(derived, restricted));
        // Verification is tested along with m_manager, since that flag keeps its value when a
        // later load finds the account unverified. Here the section appears even with no reviews;
        // on desktop an empty one is left out.
        if (m_manager && verified) {
            column->addWidget(heading(QStringLiteral("Pending Manager Review"), QStringLiteral("Open queue"),
                                      QStringLiteral("openReviewQueue"), openQueue));
            column->addWidget(buildPendingReviews(derived));
        }
        column->addWidget(heading(QStringLiteral("Draft Consignments"), QStringLiteral("View All"),
                                  QStringLiteral("viewAllConsignments"), viewAllConsignments));
        column->addWidget(buildRecentConsignments(derived, restricted));
        column->addWidget(heading(QStringLiteral("Recent Incoming"), QStringLiteral("View All"),
                                  QStringLiteral("viewAllIncoming"), viewAllIncoming));
        column->addWidget(buildRecentIncoming(restricted));
        return;
    }
    column->addWidget(buildQuickActions(derived, restricted));
    auto *columns = Kit::row(nullptr, 18);
    auto *left = Kit::column(nullptr, 14);
    if (m_manager && verified && !derived.pendingReviews.isEmpty()) {
        left->addWidget(heading(QStringLiteral("Pending Manager Review"), QStringLiteral("Open queue"),
                                QStringLiteral("openReviewQueue"), openQueue));
        left->addWidget(buildPendingReviews(derived));
    }
    left->addWidget(heading(QStringLiteral("Draft Consignments"), QStringLiteral("View All"),
                            QStringLiteral("viewAllConsignments"), viewAllConsignments));
    left->addWidget(buildRecentConsignments(derived, restricted));
    // Takes up the spare height, so the shorter of the two columns keeps its cards at the top
    // instead of spreading them out.
    left->addStretch(1);
    auto *right = Kit::column(nullptr, 14);
    right->addWidget(buildDesktopStorageBayCard(derived.available, derived.expected, derived.quarantined));
    right->addWidget(heading(QStringLiteral("Recent Incoming"), QStringLiteral("View All"), QStringLiteral("viewAllIncoming"),
                             viewAllIncoming));
    right->addWidget(buildRecentIncoming(restricted));
    right->addStretch(1);
    // The widths are shared 3 to 2: 1000 px for both columns give 600 and 400, as long as the
    // minimum widths of the contents allow it.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    column->addLayout(columns);
}
