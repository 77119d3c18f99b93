/*
 * Turns what the application state knows, plus backend reads, into one sorted alert list for a
 * scope. loadAlerts picks a path by role and passes a single Load down it; the helpers append
 * items or errors to that object, and loadAlerts builds the result from it at the end. Backend
 * sources go through runSource, where an exception stops being a failure of the load. After a
 * wait, m_state may refer to a destroyed object, so stateGone() has to be checked before the state
 * is used again.
 */
#include "services/alerts/role_alerts_repository.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "platform/time_limit.h"
#include "services/alerts/role_alert_sources.h"
#include "services/app_state.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

namespace {

using AlertRows = QList<QVariantMap>;

// A read of a source that has not answered within the limit fails like any other read.
QCoro::Task<AlertRows> alertRowsWithinLimit(QCoro::Task<AlertRows> read)
{
    std::optional<AlertRows> rows = co_await TimeLimit::await(std::move(read), RoleAlertsRepository::kSourceTimeLimit);
    // The optional is empty only when the limit ran out; an answer without rows is an empty list
    // and passes. The text repeats the 12000 ms of kSourceTimeLimit by hand, here and in two more
    // places, so change them together.
    if (!rows)
        throw StateError(QStringLiteral("The request timed out after 12 seconds."));
    AlertRows out = std::move(*rows);
    co_return out;
}

QCoro::Task<int> alertCountWithinLimit(QCoro::Task<int> read)
{
    std::optional<int> count = co_await TimeLimit::await(std::move(read), RoleAlertsRepository::kSourceTimeLimit);
    // Tests the optional, not the number: a count of 0 is a valid answer and is returned.
    if (!count)
        throw StateError(QStringLiteral("The request timed out after 12 seconds."));
    co_return *count;
}

// The refill itself yields no value, and std::optional cannot hold void. The constant true lets
// the caller tell a finished refill from an empty optional, which means time ran out.
QCoro::Task<bool> alertFetchedCreditRequests(AppState &state)
{
    co_await state.fetchOperatorCreditRequests();
    co_return true;
}

bool alertsFarmerHasPlots(const AppState &state)
{
    return !state.plotList.isEmpty();
}

} // namespace

// The state is kept twice: the reference for use, and a QPointer that Qt clears when the object is
// destroyed. A state that is only disposed still counts as present.
RoleAlertsRepository::RoleAlertsRepository(AppState &state)
    : m_state(state)
    , m_alive(&state)
{
}

AlertScope RoleAlertsRepository::currentScope() const
{
    AlertScope scope;
    scope.phone = m_state.sessionPhone.isEmpty() ? m_state.lastRememberedPhone : m_state.sessionPhone;
    scope.role = m_state.currentRole;
    if (scope.role == UserRole::aggregator)
        scope.facilityId = aggregatorFacilityHint();
    if (scope.role == UserRole::agrovet)
        scope.agrovetStoreId = m_state.operatorStoreId;
    return scope;
}

std::optional<QString> RoleAlertsRepository::aggregatorFacilityHint() const
{
    // An unknown facility becomes nullopt rather than an empty id, so scope users can tell the two
    // apart.
    if (m_state.activePrimaryFacilityId.isEmpty())
        return std::nullopt;
    return m_state.activePrimaryFacilityId;
}

QCoro::Task<RoleAlertsLoadResult> RoleAlertsRepository::loadAlerts(AlertScope scope)
{
    // Lives in this coroutine's frame. The helpers may hold a pointer to it because each is
    // awaited before this function returns.
    Load load;
    load.scope = scope;
    switch (scope.role) {
    case UserRole::farmer:
        co_await loadFarmerAlerts(&load);
        if (!stateGone())
            co_await loadRoleEventAlerts(&load, QString::fromLatin1(AlertSources::farmerIntakeEvents));
        break;
    case UserRole::aggregator:
        co_await loadAggregatorAlerts(&load);
        break;
    case UserRole::agrovet:
        co_await loadAgrovetAlerts(&load);
        if (!stateGone())
            co_await loadAgrovetRemoteAlerts(&load);
        break;
    case UserRole::exporter:
        co_await loadExporterEnrollmentAlerts(&load);
        if (!stateGone())
            co_await loadExporterRemoteAlerts(&load);
        break;
    }
    RoleAlertsLoadResult result;
    result.items = sortRoleAlerts(load.items);
    result.sourceErrors = load.errors;
    result.loadedAt = Clock::current().now();
    // stateGone() must come first: the short circuit keeps isOnline from being read on a destroyed
    // state. Source errors alone do not make a result stale.
    result.isStale = stateGone() || !m_state.isOnline;
    result.scope = scope;
    co_return result;
}

QCoro::Task<> RoleAlertsRepository::runSource(QString name, QCoro::Task<> body, Load *load)
{
    // The body has already begun, as QCoro tasks start when called; what it throws is held in the
    // task until awaited here. Items appended before a failure would stay, so the bodies append
    // only after their reads have succeeded.
    const std::exception_ptr failure = co_await Awaited::failureOf(std::move(body));
    if (failure)
        load->errors.append(
            AlertSourceError{name, UserErrorText::loadMessage(failure, QStringLiteral("Role alerts"))});
}

QCoro::Task<> RoleAlertsRepository::loadFarmerAlerts(Load *load)
{
    AlertSources::FarmerFacts facts;
    facts.needsKycAlert = m_state.needsFarmerKycOnboardingAlert();
    facts.access = m_state.farmerAccessState();
    facts.hasPlots = alertsFarmerHasPlots(m_state);
    load->items.append(AlertSources::farmerLocalAlerts(facts, load->scope.cacheKey()));
    // Nothing here waits; the co_return is what makes this function a coroutine.
    co_return;
}

QCoro::Task<> RoleAlertsRepository::loadRoleEventAlerts(Load *load, QString legacySource)
{
    // An error is filed under roleNotificationEvents whatever legacySource is; that argument only
    // goes to the read.
    co_await runSource(QString::fromLatin1(AlertSources::roleNotificationEvents), roleEventSource(load, legacySource),
                       load);
}

QCoro::Task<> RoleAlertsRepository::roleEventSource(Load *load, QString legacySource)
{
    const AlertRows rows =
        co_await alertRowsWithinLimit(m_state.loadRoleNotificationEvents(legacySource, 25, load->scope.role));
    // Only an aggregator's rows are filtered by facility; a farmer keeps every row.
    const bool scoped = load->scope.role == UserRole::aggregator;
    for (const QVariantMap &row : rows) {
        if (scoped && !AlertSources::shouldIncludeScopedEvent(row, load->scope.facilityId))
            continue;
        load->items.append(AlertSources::mapUnifiedRowToRoleAlertItem(row));
    }
}

QCoro::Task<> RoleAlertsRepository::loadAggregatorAlerts(Load *load)
{
    if (m_state.isAggregatorActivityRestricted()) {
        // Changes requested, rejected or suspended: nothing at all, and no remote source.
        load->items.append(
            AlertSources::aggregatorEnrollmentAlerts(m_state.aggregatorAccessState(), load->scope.cacheKey()));
        co_return;
    }
    // Four sources follow in sequence, each with its own limit, so if all time out the load takes
    // about 48 seconds.
    co_await loadRoleEventAlerts(load, QString::fromLatin1(AlertSources::processorNotifications));
    // The next call starts reading through m_state at once, so this check cannot move behind it.
    // The last source needs none, as nothing touches the state afterwards.
    if (stateGone())
        co_return;
    co_await runRowsSource(QString::fromLatin1(AlertSources::facilityInvitations), &AppState::loadFacilityStaffInvitations,
                           RowRule::invitations, load);
    if (stateGone())
        co_return;
    co_await runRowsSource(QString::fromLatin1(AlertSources::incomingHandoffs), &AppState::loadIncomingProcessingTransfers,
                           RowRule::handoffs, load);
    if (stateGone())
        co_return;
    co_await runRowsSource(QString::fromLatin1(AlertSources::facilityDisputes), &AppState::loadFacilityDisputes,
                           RowRule::disputes, load);
}

QCoro::Task<> RoleAlertsRepository::loadAgrovetAlerts(Load *load)
{
    load->items.append(AlertSources::agrovetLocalAlerts(m_state.agrovetAccessState(), load->scope.cacheKey()));
    co_return;
}

QCoro::Task<> RoleAlertsRepository::loadAgrovetRemoteAlerts(Load *load)
{
    if (m_state.agrovetAccessState() != AgrovetAccessState::verified)
        co_return;
    co_await runSource(QString::fromLatin1(AlertSources::creditRequests), creditRequestSource(load), load);
}

QCoro::Task<> RoleAlertsRepository::creditRequestSource(Load *load)
{
    // Both waits have their own limit, so this source can take about 24 seconds. A backend count
    // of 0 ends it without refilling the queue.
    const int backendCount = co_await alertCountWithinLimit(m_state.loadAgrovetPendingCreditAlertCount());
    if (backendCount <= 0 || stateGone())
        co_return;
    int count = backendCount;
    // The credit area's queue, refilled, gives the count when it lists pending requests;
    // else the backend's count stands alone.
    const std::optional<bool> fetched =
        co_await TimeLimit::await(alertFetchedCreditRequests(m_state), kSourceTimeLimit);
    // A refill that times out drops the count already received: with 3 from the backend, the load
    // gets an error and no credit alert.
    if (!fetched)
        throw StateError(QStringLiteral("The request timed out after 12 seconds."));
    if (stateGone())
        co_return;
    // With 3 from the backend, 5 pending rows in the queue give 5, while none listed leaves 3.
    const int listed = AlertSources::pendingListedCreditRequests(m_state.operatorCreditRequests);
    if (listed > 0)
        count = listed;
    load->items.append(AlertSources::creditRequestAlerts(count, load->scope.cacheKey()));
}

QCoro::Task<> RoleAlertsRepository::loadExporterEnrollmentAlerts(Load *load)
{
    load->items.append(AlertSources::exporterLocalAlerts(m_state.exporterAccessState(), load->scope.cacheKey()));
    co_return;
}

QCoro::Task<> RoleAlertsRepository::loadExporterRemoteAlerts(Load *load)
{
    // Offline, the three sources are skipped without an error; isStale tells the user of the
    // result instead.
    if (m_state.exporterAccessState() != ExporterAccessState::verified || !m_state.isOnline)
        co_return;
    co_await runRowsSource(QString::fromLatin1(AlertSources::exporterDispatches), &AppState::loadExporterPendingDispatches,
                           RowRule::dispatches, load);
    if (stateGone())
        co_return;
    co_await runRowsSource(QString::fromLatin1(AlertSources::exporterQuarantine), &AppState::loadExporterQuarantinedReceipts,
                           RowRule::quarantine, load);
    if (stateGone())
        co_return;
    co_await runRowsSource(QString::fromLatin1(AlertSources::exporterConsignments), &AppState::loadExporterConsignments,
                           RowRule::consignments, load);
}

QCoro::Task<> RoleAlertsRepository::runRowsSource(QString name, RowsRead read, RowRule rule, Load *load)
{
    co_await runSource(name, rowsSource(load, read, rule), load);
}

QCoro::Task<> RoleAlertsRepository::rowsSource(Load *load, RowsRead read, RowRule rule)
{
    const AlertRows rows = co_await alertRowsWithinLimit((m_state.*read)());
    // There is no default, so a new RowRule needs a case here or its rows are read and then
    // dropped.
    switch (rule) {
    case RowRule::invitations:
        load->items.append(AlertSources::invitationAlerts(rows, load->scope.cacheKey()));
        break;
    case RowRule::handoffs:
        load->items.append(AlertSources::handoffAlerts(rows));
        break;
    case RowRule::disputes:
        load->items.append(AlertSources::disputeAlerts(rows));
        break;
    case RowRule::dispatches:
        load->items.append(AlertSources::dispatchAlerts(rows));
        break;
    case RowRule::quarantine:
        load->items.append(AlertSources::quarantineAlerts(rows));
        break;
    case RowRule::consignments:
        load->items.append(AlertSources::consignmentAlerts(rows));
        break;
    }
}
