/*
 * Builds two parts of the aggregator home screen: the quick-action tiles and the page that tells
 * an applicant how the facility registration stands. Both builders read the app state once and
 * return a new widget without a parent, so the caller has to place it and build it again when the
 * state changes. After that only clicks lead back into the screen: a tile switches the desktop
 * view, changes the tab or pushes a route, and the application button opens the registration or
 * starts a status check. Click handlers hold the screen through a QPointer and do nothing once it
 * is gone.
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
#include "screens/aggregator/home/home_card.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/custody/batch_views.h"
#include "services/custody/home_rules.h"
#include "services/exporter/exporter_errors.h"
#include "theme/app_theme.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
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

// Assembles two tile groups whose content depends on the facility type, then hands both to one
// widget. `desktop` is captured by each tile, so the choice between switching a view and pushing a
// route is fixed when the tiles are built.
QWidget *AggregatorIntakeScreen::buildQuickActions(bool desktop)
{
    // Any type other than "dry_mill", an unset one included, gets the general collection and wet
    // mill tiles.
    const bool dryMill = m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
    QPointer<AggregatorIntakeScreen> self(this);
    // A tile goes to a view on the desktop, else to a route; `gated` false only for the sync centre.
    auto tile = [self, desktop](QString title, QString subtitle, QString icon, std::optional<AggregatorDesktopView> view, QString route,
                                QVariant argument = {}, bool gated = true) {
        RoleQuickActionItem item;
        item.title = title;
        item.subtitle = subtitle;
        item.icon = icon;
        item.accentColor = QColor(AppTheme::Palette::green700);
        item.backgroundColor = QColor(AppTheme::Palette::green100);
        // Captures copies of its values, because the tap comes long after this method and its
        // locals are gone.
        item.onTap = [self, desktop, view, route, argument, gated] {
            if (!self)
                return;
            // The navigation is packed into its own callable so that the gated and the ungated
            // path below run exactly the same steps.
            auto go = [self, desktop, view, route, argument] {
                // The order of these branches matters. "View Batches" carries both a view and
                // "#tab1": on the desktop the view wins, elsewhere the tab does. A tile without a
                // view falls through to its route even on the desktop.
                if (desktop && view) {
                    self->m_state.setAggregatorDesktopView(*view);
                } else if (route == QLatin1String("#tab1")) {
                    // "#tab1" is a marker compared here, not a route; it must be caught before the
                    // navigator branch, which would push it as a route name.
                    self->m_state.setTabIndex(1);
                } else if (Navigator *nav = SafeNavigation::navigatorOf(self)) {
                    // Without a navigator for this screen the tap has no effect. `argument` is an
                    // invalid QVariant unless the tile set one, as the parchment scan does with
                    // its mode.
                    nav->pushNamed(route, argument);
                }
            };
            // `go` is handed to runGated rather than called, so that method decides whether the
            // navigation takes place.
            if (gated)
                self->runGated(go);
            else
                go();
        };
        return item;
    };
    using V = AggregatorDesktopView;
    // Starts with an empty item list; the tiles are appended below in their intended order, so
    // moving an append moves the tile.
    QuickActionGroup first{L10n::tr(QStringLiteral("Intake & Floor Operations")),
                           dryMill ? QStringLiteral("Inter-facility parchment receipt, milling runs, and dispatch")
                                   : QStringLiteral("Weigh incoming coffee, inspect batches, manage lots & wet mill runs"),
                           {}};
    // Both variants fill the same first place. The dry mill tile asks for scan mode twice over:
    // through its own desktop view, and through the "mode" argument for the route.
    if (dryMill)
        first.items.append(tile(QStringLiteral("Receive Parchment"), QStringLiteral("Scan waybill QR"), QStringLiteral("move_to_inbox"),
                                V::receiveProduceScan, QStringLiteral("/aggregator/receive-produce"),
                                QVariantMap{{QStringLiteral("mode"), QStringLiteral("scan")}}));
    else
        first.items.append(tile(L10n::tr(QStringLiteral("receive_produce")), QStringLiteral("Weigh & inspect"), QStringLiteral("move_to_inbox"),
                                V::receiveProduceWalkin, QStringLiteral("/aggregator/receive-produce")));
    first.items.append(tile(L10n::tr(QStringLiteral("Lots")), QStringLiteral("Combine batches"), QStringLiteral("layers"), V::aggregateLots,
                            QStringLiteral("/aggregator/aggregate-lots")));
    if (dryMill)
        first.items.append(tile(QStringLiteral("Hulling Runs"), QStringLiteral("Milling floor"), QStringLiteral("factory"), V::processingRuns,
                                QStringLiteral("/aggregator/processing-runs")));
    // The hub tile is left out in one case only: the user has facility staff workspace access but
    // may not open the processing hub. Without that staff access it is shown with no further
    // check.
    if (!m_state.hasFacilityStaffWorkspaceAccess || m_state.canAccessProcessingHub())
        first.items.append(tile(L10n::tr(QStringLiteral("Processing Hub")), dryMill ? QStringLiteral("Hulling & QA") : QStringLiteral("Wet & dry mills"),
                                QStringLiteral("hub"), V::processingHub, QStringLiteral("/aggregator/processing-hub")));
    // Only the dry mill has a desktop view for dispatch; other facilities push "/coop_dispatch" on
    // the desktop too. The optional is spelled out because `?:` finds no common type for a plain
    // enum value and nullopt.
    first.items.append(tile(L10n::tr(QStringLiteral("Dispatch")), dryMill ? QStringLiteral("Grade dispatch") : QStringLiteral("Transfer produce"),
                            QStringLiteral("local_shipping"), dryMill ? std::optional<V>(V::processingDispatch) : std::nullopt,
                            dryMill ? QStringLiteral("/aggregator/grade-dispatch") : QStringLiteral("/coop_dispatch")));
    QuickActionGroup second;
    if (dryMill) {
        second = {QStringLiteral("Milling Operations & Logistics"), QStringLiteral("Facility staff, compliance documents, dispatch records, and sync"), {}};
        // The sync tile at the end passes an empty argument just to reach the last parameter,
        // `gated`, and set it to false.
        second.items = {tile(L10n::tr(QStringLiteral("more_facility_staff")), QStringLiteral("Staff & duties"), QStringLiteral("people"), V::facilityStaff,
                             QStringLiteral("/aggregator/facility-staff")),
                        tile(QStringLiteral("Compliance Docs"), QStringLiteral("Miller credentials"), QStringLiteral("verified_user"),
                             V::processingCompliance, QStringLiteral("/aggregator/processing")),
                        tile(L10n::tr(QStringLiteral("more_dispatch_history")), QStringLiteral("Outward records"), QStringLiteral("history"),
                             V::dispatchHistory, QStringLiteral("/aggregator/dispatch-history")),
                        tile(QStringLiteral("Quality Releases"), QStringLiteral("Graded releases"), QStringLiteral("fact_check"),
                             V::processingQuality, QStringLiteral("/aggregator/quality-releases")),
                        tile(QStringLiteral("Sync Center"), QStringLiteral("Cloud transfers"), QStringLiteral("cloud_sync"), V::syncCenter,
                             QStringLiteral("/sync_center"), {}, false)};
    } else {
        second = {L10n::tr(QStringLiteral("Commercial & Hub Management")), QStringLiteral("Member advances, farmer roster import, directories and archive"), {}};
        // Three of these tiles have no desktop view (growers, roster import, partnerships), so
        // they push their route in either layout.
        second.items = {tile(L10n::tr(QStringLiteral("Finance Workspace")), QStringLiteral("Member advances"), QStringLiteral("wallet"),
                             V::financeWorkspace, QStringLiteral("/aggregator/finance")),
                        tile(L10n::tr(QStringLiteral("more_facility_duvevor")), QStringLiteral("Growers list"), QStringLiteral("people"),
                             std::nullopt, QStringLiteral("/aggregator/duvevor")),
                        tile(L10n::tr(QStringLiteral("Add Duvevor")), QStringLiteral("Import roster"), QStringLiteral("person_add"), std::nullopt,
                             QStringLiteral("/aggregator/farmer-roster-import")),
                        tile(L10n::tr(QStringLiteral("more_agrovet_partnerships")), QStringLiteral("Input partners"), QStringLiteral("handshake"),
                             std::nullopt, QStringLiteral("/aggregator/partnerships")),
                        tile(L10n::tr(QStringLiteral("View Batches")), QStringLiteral("Intake archive"), QStringLiteral("inventory_box"), V::batches,
                             QStringLiteral("#tab1"))};
    }
    auto *actions = new ResponsiveRoleQuickActions(first, second);
    actions->setObjectName(QStringLiteral("homeQuickActions"));
    return actions;
}

// Stacks the status card, the progress and details cards, one action button and the closing notes.
// `wide` puts the inner parts side by side and limits the button's width; the content is otherwise
// the same, apart from a clock icon by the submission date.
QWidget *AggregatorIntakeScreen::buildApplicationWorkspace(bool wide)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("applicationWorkspace"));
    auto *col = Kit::column(page, {0, 0, 0, 0}, 14);
    const AggregatorAccessState access = m_state.aggregatorAccessState();
    // Without an enrollment the map is empty, so the lookups below yield empty values and the
    // lines that depend on them are left out.
    const QVariantMap row = m_state.enrollmentForRole(UserRole::aggregator).value_or(QVariantMap());
    const std::optional<QString> role = HomeRules::facilityRoleLabel(row.value(QStringLiteral("primary_facility_type")).toString());
    const ApplicationStatusCard status = HomeRules::statusCard(access, role);

    // homeCard hands back the card's layout through this pointer; it has to be set by that call
    // before anything is added.
    QBoxLayout *box = nullptr;
    // Both tints come from the status colour, so a new status needs no extra colours. Qt scales
    // the HSV value and takes any overflow off the saturation: a value of 200 at factor 190 gives
    // 380, capped at 255, with the excess 125 making the tint paler; factor 150 overflows by only
    // 45.
    QFrame *statusCard = homeCard(page, &box, status.color.lighter(190), status.color.lighter(150));
    statusCard->setObjectName(QStringLiteral("applicationStatusCard"));
    // Created without a parent; addLayout further down gives it, and the text column inside it,
    // their owner.
    auto *statusRow = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    statusRow->addWidget(AppIcon::label(status.icon, 30, status.color, statusCard), 0, Qt::AlignTop);
    auto *statusTexts = new QVBoxLayout;
    QLabel *title = Kit::text(status.title, {17, 700, AppTheme::Palette::slate900}, statusCard, Kit::TextLook::bare);
    title->setObjectName(QStringLiteral("applicationStatusTitle"));
    statusTexts->addWidget(title);
    statusTexts->addWidget(Kit::text(status.message, {13, 400, AppTheme::Palette::slate600}, statusCard, Kit::TextLook::bare));
    const QString submitted = row.value(QStringLiteral("submitted_at")).toString().trimmed();
    // A missing or blank submission date drops the whole line rather than leaving a bare
    // "Submitted: ".
    if (!submitted.isEmpty()) {
        QLabel *line = Kit::text(QStringLiteral("Submitted: ") + HomeRules::formatApplicationDate(submitted), {12, 400, AppTheme::Palette::slate600},
                                 statusCard, Kit::TextLook::bare);
        line->setObjectName(QStringLiteral("applicationSubmitted"));
        if (wide) {
            // Built without a parent widget because it is nested into the text column, which
            // adopts it.
            auto *submittedRow = Kit::row(nullptr, 6);
            QLabel *clock = AppIcon::label(QStringLiteral("schedule"), 14, QColor(AppTheme::Palette::slate600), statusCard);
            clock->setObjectName(QStringLiteral("applicationSubmittedClock"));
            submittedRow->addWidget(clock, 0, Qt::AlignVCenter);
            submittedRow->addWidget(line, 1);
            statusTexts->addLayout(submittedRow);
        } else {
            statusTexts->addWidget(line);
        }
    }
    statusRow->addLayout(statusTexts, 1);
    box->addLayout(statusRow);
    col->addWidget(statusCard);

    // The direction also decides what the stretch factors 3 and 2 divide: the width when wide, the
    // height when stacked. With 1014 px and the 14 px gap, 1000 px remain, about 600 for progress
    // and 400 for details, as far as minimum sizes allow.
    auto *cards = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    cards->setSpacing(14);
    QBoxLayout *progressBox = nullptr;
    QFrame *progress = homeCard(page, &progressBox);
    progressBox->addWidget(Kit::text(QStringLiteral("Approval progress"), {15, 700, AppTheme::Palette::slate900}, progress, Kit::TextLook::bare));
    for (const ApplicationProgressStep &step : HomeRules::progressSteps(access)) {
        auto *h = new QHBoxLayout;
        h->addWidget(AppIcon::label(step.done ? QStringLiteral("check_circle") : QStringLiteral("radio_unchecked"), 18,
                                    step.done ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate400), progress));
        h->addWidget(Kit::text(step.label, {13, step.done ? 700 : 400, AppTheme::Palette::slate900}, progress, Kit::TextLook::bare), 1);
        // The status text is optional; without it the label, which has the stretch, takes the rest
        // of the row.
        if (!step.status.isEmpty())
            h->addWidget(Kit::text(step.status, {11, 400, AppTheme::Palette::slate500}, progress, Kit::TextLook::bare));
        progressBox->addLayout(h);
    }
    cards->addWidget(progress, 3);
    const QString business = row.value(QStringLiteral("business_name")).toString().trimmed();
    const QString county = row.value(QStringLiteral("county")).toString().trimmed();
    const QVariant capacity = row.value(QStringLiteral("capacity_mt"));
    // A missing key, a null and an empty text all count as no capacity. A stored 0 does count, and
    // shows as "0 MT".
    const bool hasCapacity = capacity.isValid() && !capacity.isNull() && !capacity.toString().isEmpty();
    // One known value is enough for the card, and each row below tests its own value again, so no
    // row appears empty. With none, the progress card has the row to itself.
    if (!business.isEmpty() || !county.isEmpty() || hasCapacity || role) {
        QBoxLayout *detailsBox = nullptr;
        QFrame *details = homeCard(page, &detailsBox);
        details->setObjectName(QStringLiteral("applicationDetails"));
        detailsBox->addWidget(Kit::text(QStringLiteral("Application details"), {15, 700, AppTheme::Palette::slate900}, details, Kit::TextLook::bare));
        if (!business.isEmpty())
            detailsBox->addWidget(Kit::detailRow(QStringLiteral("Facility"), business, details,
                                                 AppTheme::Palette::slate900, Kit::DetailLook::halves));
        if (!county.isEmpty())
            detailsBox->addWidget(Kit::detailRow(QStringLiteral("County"), county, details, AppTheme::Palette::slate900, Kit::DetailLook::halves));
        if (hasCapacity)
            detailsBox->addWidget(Kit::detailRow(QStringLiteral("Declared capacity"),
                                                 capacity.toString() + QStringLiteral(" MT"), details,
                                                 AppTheme::Palette::slate900, Kit::DetailLook::halves));
        if (role)
            detailsBox->addWidget(Kit::detailRow(QStringLiteral("Primary facility role"), *role, details,
                                                 AppTheme::Palette::slate900, Kit::DetailLook::halves));
        // Top alignment keeps this card at its own height beside a taller progress card.
        cards->addWidget(details, 2, Qt::AlignTop);
    }
    col->addLayout(cards);

    QPointer<AggregatorIntakeScreen> self(this);
    QPushButton *action = nullptr;
    // Exactly one of the two branches creates the button, so `action` is never null afterwards. An
    // application that can still be edited leads to the registration; any other can only have its
    // status checked.
    if (HomeRules::isEditableApplication(access)) {
        action = homeButton(access == AggregatorAccessState::notStarted ? QStringLiteral("Start facility registration")
                                                                        : QStringLiteral("Continue registration"),
                            true, page);
        connect(action, &QPushButton::clicked, this, [self] {
            if (self)
                if (Navigator *nav = SafeNavigation::navigatorOf(self))
                    nav->pushNamed(QStringLiteral("/aggregator/register"));
        });
    } else {
        // Label, enabled state and spinner all follow m_statusRefreshing as it is now, and nothing
        // here updates them later, so the page must be rebuilt when a check starts or ends.
        action = homeButton(m_statusRefreshing ? QStringLiteral("Checking status...") : QStringLiteral("Check application status"), false, page);
        action->setEnabled(!m_statusRefreshing);
        if (m_statusRefreshing) {
            // A small spinner at the button's start while the check runs.
            auto *inside = Kit::row(action, {14, 0, 14, 0});
            // The spinner sits in a layout on the button itself, 14 px from its left edge; the
            // stretch after it keeps it there, while the button still paints its own text.
            auto *spinner = new BusySpinner(14, QColor(AppTheme::Palette::green700), action);
            spinner->setObjectName(QStringLiteral("applicationActionSpinner"));
            inside->addWidget(spinner, 0, Qt::AlignVCenter);
            inside->addStretch(1);
        }
        connect(action, &QPushButton::clicked, this, [self] {
            if (self)
                self->refreshApplicationStatus(false, true);
        });
    }
    // Set after the branches, so the button has the same object name in either role.
    action->setObjectName(QStringLiteral("applicationAction"));
    // Left alignment stops the button from filling the column; its width then stays between 220
    // and 320 px. In the narrow layout it spans the column.
    if (wide) {
        action->setMinimumWidth(220);
        action->setMaximumWidth(320);
        col->addWidget(action, 0, Qt::AlignLeft);
    } else {
        col->addWidget(action);
    }
    // Absent until a check time is recorded. The time is converted to the local zone before it is
    // formatted.
    if (m_lastStatusCheck)
        col->addWidget(Kit::text(QStringLiteral("Last checked: ")
                                     + formatEnglishDateTime(m_lastStatusCheck->toLocalTime(), QStringLiteral("d/M/yyyy HH:mm")),
                                 {12, 400, AppTheme::Palette::slate500}, page, Kit::TextLook::bare));
    // Being offline only adds this note; the button above is neither disabled nor relabelled by
    // it.
    if (!m_state.isOnline)
        col->addWidget(Kit::text(QStringLiteral("Offline — showing the last saved application status. Connect to check for approval."),
                                 {12, 400, QColor(AppTheme::Palette::amber700)}, page, Kit::TextLook::bare));
    // Shown whatever the access state, since this page carries none of the live figures itself.
    QLabel *closing = Kit::text(QStringLiteral("Live collection-hub inventory, batch metrics, and operational actions will appear after "
                                               "facility approval."),
                                {12, 400, AppTheme::Palette::slate500}, page, Kit::TextLook::bare);
    closing->setObjectName(QStringLiteral("applicationClosingNote"));
    col->addWidget(closing);
    return page;
}
