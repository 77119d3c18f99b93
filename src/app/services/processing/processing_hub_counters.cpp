// The processing-hub counters, their debounced refresh and the facility's realtime
// channel; the calls of AppState this area fills.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_hub_counts.h"
#include "services/processing/processing_log.h"
#include "utils/classifiable_error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

// The log category shared by the ProcessingLog functions and the realtime code below, so one
// filter rule governs them together.
Q_LOGGING_CATEGORY(lcProcessing, "kavendu.processing")

namespace ProcessingLog {

void warn(const QString &line)
{
    qCWarning(lcProcessing).noquote() << line;
}

void info(const QString &line)
{
    qCInfo(lcProcessing).noquote() << line;
}

// Writes one line that holds for any error, then the backend's own fields when the error is a
// PostgrestException. It only logs: passing the error on is left to the caller.
void failure(const QString &tag, const QString &headline, const std::exception_ptr &error)
{
    warn(QStringLiteral("❌ [") + tag + QStringLiteral("] ") + headline + QStringLiteral(": ")
         + DispatchErrorText::full(error));
    try {
        // Rethrowing is how the type behind an exception_ptr is found, so error must not be null.
        // Other types end in the empty handler, as their text is already in the first line.
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        const QString type = QStringLiteral("   ") + errorTypeName(ErrorKind::query);
        warn(type + QStringLiteral(" message: ") + e.message());
        warn(type + QStringLiteral(" code: ") + e.code);
        warn(type + QStringLiteral(" details: ") + e.details);
        warn(type + QStringLiteral(" hint: ") + e.hint);
    } catch (...) {
    }
    warn(QStringLiteral("   [") + tag + QStringLiteral(" STACK] rethrown to the caller"));
}

} // namespace ProcessingLog

using namespace std::chrono_literals;

namespace {

namespace Counting = ProcessingHubCounting;

// The quiet time before a refresh. Requests at 0, 100 and 250 ms lead to a single refresh at 450
// ms, since each one restarts the wait.
constexpr auto kHubDebounce = 200ms;

// The rows of the incoming loader the facility type asks for.
QCoro::Task<int> hubIncomingRows(AppState *s, bool dryMill)
{
    if (dryMill) {
        const QList<QVariantMap> waybills = co_await s->loadIncomingParchmentDispatches();
        co_return int(waybills.size());
    }
    const QList<QVariantMap> transfers = co_await s->loadIncomingProcessingTransfers();
    co_return int(transfers.size());
}

// The facility id is taken by value so that the coroutine frame holds its own copy across the
// await. The state is a plain pointer and has to outlive the load.
QCoro::Task<int> hubGradeStockRows(AppState *s, Counting::GradeStockSource source, QString facilityId)
{
    QList<QVariantMap> rows;
    if (source == Counting::GradeStockSource::organisationWarehouses) {
        rows = co_await s->loadOrgMarketingWarehouseDispatchableStock();
    } else if (source == Counting::GradeStockSource::warehouse) {
        // Only the warehouse source names a facility. The last branch calls the same loader
        // without an argument and leaves the choice to its default.
        const std::optional<QString> dispatching = facilityId.trimmed();
        rows = co_await s->loadDispatchableProcessedInventoryLots(dispatching);
    } else {
        rows = co_await s->loadDispatchableProcessedInventoryLots();
    }
    co_return int(rows.size());
}

QString hubChannelStatusName(ChannelStatus status)
{
    // Without a default case, compilers that check enum switches can point out a newly added
    // status. The return below covers a value outside the enum.
    switch (status) {
    case ChannelStatus::SUBSCRIBED: return QStringLiteral("SUBSCRIBED");
    case ChannelStatus::CHANNEL_ERROR: return QStringLiteral("CHANNEL_ERROR");
    case ChannelStatus::TIMED_OUT: return QStringLiteral("TIMED_OUT");
    case ChannelStatus::CLOSED: return QStringLiteral("CLOSED");
    }
    return QStringLiteral("CLOSED");
}

// Listens for inserts, updates and deletes in one table, limited to rows of this facility: for the
// id 42 the filter reads "facility_id=eq.42".
PostgresChangeFilter hubChangeFilter(const char *table, const QString &facilityId)
{
    PostgresChangeFilter filter;
    filter.event = QStringLiteral("*");
    filter.schema = QStringLiteral("public");
    filter.table = QLatin1String(table);
    filter.filter = QStringLiteral("facility_id=eq.") + facilityId;
    return filter;
}

// The two structs name two counters differently: awaitingRelease goes to awaitingQuality and
// millDispatch to millDispatchReady. A new counter has to be added here and in hubCountsOf, or
// changes to it are lost or go unnoticed.
void hubSetCounts(AppState::ProcessingHubCounts &target, const Counting::Counts &c)
{
    target.incoming = c.incoming;
    target.runsInProgress = c.runsInProgress;
    target.awaitingQuality = c.awaitingRelease;
    target.gradeStock = c.gradeStock;
    target.millDispatchReady = c.millDispatch;
}

// The way back from the stored counters, used to compare them with Counts before deciding whether
// listeners need to be told.
Counting::Counts hubCountsOf(const AppState::ProcessingHubCounts &c)
{
    Counting::Counts out;
    out.incoming = c.incoming;
    out.runsInProgress = c.runsInProgress;
    out.awaitingRelease = c.awaitingQuality;
    out.gradeStock = c.gradeStock;
    out.millDispatch = c.millDispatchReady;
    return out;
}

// Opens, keeps or closes the facility's channel (see ensureProcessingHubRealtimeSubscription).
void hubSyncChannel(AppStateProcessing &hub, AppState &s, const QString &facilityId)
{
    // Going offline, losing the backend or having no facility closes an open channel, so calling
    // this again after such a change is enough to bring the channel into line.
    if (!s.isSupabaseActive() || !s.isOnline || facilityId.isEmpty()) {
        hub.tearDownProcessingHubRealtime();
        return;
    }
    // Repeated calls for the same facility keep the live channel instead of subscribing again.
    if (hub.processingHubChannel && hub.processingHubChannelFacilityId
        && *hub.processingHubChannelFacilityId == facilityId)
        return;

    // The old channel goes (a pending debounced refresh stays; a change of facility has
    // already dropped it with the facility's figures).
    hub.tearDownProcessingHubRealtime();
    // The id is set before the attempt but the channel only after it. If subscribing throws, the
    // channel stays null, the test above fails and the next call tries again.
    hub.processingHubChannelFacilityId = facilityId;

    try {
        SupabaseClient *client = Backend::client();
        // Thrown so that a missing client takes the same logged path as a failed subscription.
        if (!client)
            throw std::runtime_error("the backend client is not initialised");
        RealtimeChannel *channel = client->channel(QStringLiteral("processing-hub-") + facilityId);
        // The tables are registered before subscribe, because Supabase Realtime is told of the
        // wanted changes when the channel joins.
        for (const char *table : {"aggregate_lots", "internal_lot_transfers", "processed_inventory_lots"})
            channel->onPostgresChanges(hubChangeFilter(table, facilityId));
        // The state is also the context object of both connections: Qt drops them when it is
        // destroyed, and the teardown finds them by that receiver.
        QPointer<AppState> guard(&s);
        QObject::connect(channel, &RealtimeChannel::postgresChange, &s, [guard](const PostgresChange &) {
            // Goes through the debounce, so a burst of row changes ends in one refresh rather than
            // one for each change.
            if (guard)
                guard->scheduleProcessingHubCountsRefresh();
        });
        // A status change is only logged here; an error or a timeout does not open the channel
        // again.
        QObject::connect(channel, &RealtimeChannel::statusChanged, &s,
                         [facilityId](ChannelStatus status, const QString &reason) {
                             const QString error = reason.isEmpty() ? QStringLiteral("null") : reason;
                             qCInfo(lcProcessing).noquote()
                                 << QStringLiteral("Processing hub Realtime (") + facilityId + QStringLiteral("): ")
                                        + hubChannelStatusName(status) + QStringLiteral(", error: ") + error;
                         });
        channel->subscribe();
        hub.processingHubChannel = channel;
    } catch (const std::exception &error) {
        // A failed subscription is not passed on to the caller: the hub works on without live
        // updates, and its counters still follow scheduled refreshes.
        qCWarning(lcProcessing).noquote() << QStringLiteral("Failed to subscribe to processing hub Realtime: ")
                                                 + QString::fromUtf8(error.what());
    }
}

} // namespace

AppStateProcessing::AppStateProcessing() = default;
AppStateProcessing::~AppStateProcessing() = default;

// The downcast holds because this object is the base part of an AppState. It must not be used from
// this class's constructor or destructor, when the AppState part does not exist.
AppState &AppStateProcessing::processingCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateProcessing::processingCore() const
{
    return static_cast<const AppState &>(*this);
}

void AppStateProcessing::installProcessingHooks()
{
    AppState &s = processingCore();
    // The hook takes the role as text and turns it into a UserRole here. It holds the state by
    // reference, so it must not be called after the state is gone.
    processingNeighbours.loadRoleNotificationEvents = [&s](QString legacySource, int limit, QString role) {
        return s.loadRoleNotificationEvents(std::move(legacySource), limit, UserRole::fromDbValue(role));
    };
}

// The channel goes first, so that no row change schedules a refresh after the reset has stopped
// the timer. Clearing the scope makes the next followed facility count as a switch, even when it
// is the same one.
void AppStateProcessing::endProcessingHubSession()
{
    tearDownProcessingHubRealtime();
    resetProcessingHubSession();
    m_processingHubScopeFacilityId.clear();
}

int AppStateProcessing::processingHubIncomingCount() const { return processingCore().processingHubCounts.incoming; }
int AppStateProcessing::processingHubRunsInProgressCount() const
{
    return processingCore().processingHubCounts.runsInProgress;
}
int AppStateProcessing::processingHubAwaitingReleaseCount() const
{
    return processingCore().processingHubCounts.awaitingQuality;
}
int AppStateProcessing::processingHubGradeStockCount() const { return processingCore().processingHubCounts.gradeStock; }
int AppStateProcessing::processingHubMillDispatchCount() const
{
    return processingCore().processingHubCounts.millDispatchReady;
}

// Asked both when a refresh is scheduled and when it starts, because the connection or the role
// can change during the wait.
bool AppStateProcessing::processingHubRefreshAllowed() const
{
    const AppState &s = processingCore();
    return s.isOnline && (s.currentRole == UserRole::aggregator || s.hasFacilityStaffWorkspaceAccess);
}

void AppStateProcessing::resetProcessingHubSession()
{
    AppState &s = processingCore();
    // Marks refreshes already under way as out of date: each compares the number it started with
    // after its awaits and drops its result when they differ.
    ++m_processingHubEpoch;
    // The new number cannot stop a refresh that has not begun, since that one would read it as its
    // own; stopping the timer does.
    if (processingHubCountsTimer)
        processingHubCountsTimer->stop();
    // Worked out before the fields are overwritten, so that listeners hear of a reset only when
    // something visible changes.
    const bool changed = s.processorApplicationStatus != QLatin1String("not_started")
        || !(hubCountsOf(s.processingHubCounts) == Counting::Counts());
    s.processorApplicationStatus = QStringLiteral("not_started");
    s.processingHubCounts = AppState::ProcessingHubCounts();
    if (changed)
        s.notifyListeners();
}

QCoro::Task<> AppStateProcessing::refreshProcessingHubCounts()
{
    AppState &s = processingCore();
    if (!processingHubRefreshAllowed())
        co_return;
    // Read before the first await, so that a reset during either wait below is noticed.
    const quint64 epoch = m_processingHubEpoch;
    // Awaited before the loads because the test below reads the status through
    // isProcessorApproved.
    co_await refreshProcessorApplicationStatus();
    if (epoch != m_processingHubEpoch)
        co_return;

    // Where the counters do not apply, older figures are cleared instead of being left on show,
    // and no rows are loaded.
    if (!Counting::countersApply(isProcessorApproved(), s.activePrimaryFacilityType)) {
        const bool changed = !(hubCountsOf(s.processingHubCounts) == Counting::Counts());
        s.processingHubCounts = AppState::ProcessingHubCounts();
        if (changed)
            s.notifyListeners();
        co_return;
    }

    // Copied before the loads, so that the choice of loaders and the facility id stay consistent
    // if the active facility changes meanwhile.
    const QString facilityId = s.activePrimaryFacilityId;
    const QString facilityType = s.activePrimaryFacilityType;
    const bool dryMill = Counting::incomingSource(facilityType) == Counting::IncomingSource::parchmentWaybills;
    const Counting::GradeStockSource source = Counting::gradeStockSource(facilityType, facilityId);

    // The four loads run side by side; each is awaited, so all have ended before the
    // refresh decides.
    QCoro::Task<int> incomingLoad = hubIncomingRows(&s, dryMill);
    // A QCoro task starts running when it is called, not when it is awaited, so creating the tasks
    // before the first await is what makes the loads overlap.
    QCoro::Task<QList<QVariantMap>> lotsLoad = s.loadProcessingLots();
    QCoro::Task<int> gradeLoad = hubGradeStockRows(&s, source, facilityId);
    QCoro::Task<QList<QVariantMap>> parchmentLoad = s.loadParchmentDispatchableLots();

    // Keeps the first failure in the order of the awaits, not in time; later ones are dropped and
    // do not reach the log from here.
    std::exception_ptr failure;
    int incomingRows = 0;
    QList<QVariantMap> lots;
    int gradeRows = 0;
    int parchmentRows = 0;
    try {
        incomingRows = co_await std::move(incomingLoad);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        lots = co_await std::move(lotsLoad);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        gradeRows = co_await std::move(gradeLoad);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        const QList<QVariantMap> parchment = co_await std::move(parchmentLoad);
        parchmentRows = int(parchment.size());
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }

    // Checked before the failure, so a refresh overtaken by a reset neither logs an error nor
    // writes figures of the previous facility.
    if (epoch != m_processingHubEpoch)
        co_return;
    // One failed load discards the whole refresh: the old counters stay, rather than a mix of new
    // figures and false zeros. The error ends here and does not reach the caller.
    if (failure) {
        ProcessingLog::warn(QStringLiteral("refreshProcessingHubCounts failed: ") + DispatchErrorText::full(failure));
        co_return;
    }
    // The processing lots go in as rows while the other three loads are passed as plain row
    // counts.
    const Counting::Counts next = Counting::count(incomingRows, lots, gradeRows, parchmentRows);
    // Has to be compared before hubSetCounts overwrites the stored figures, or a change would not
    // be seen.
    const bool changed = !(next == hubCountsOf(s.processingHubCounts));
    hubSetCounts(s.processingHubCounts, next);
    if (changed)
        s.notifyListeners();
}

void AppStateProcessing::scheduleProcessingHubCountsRefresh()
{
    if (!processingHubRefreshAllowed())
        return;
    if (!processingHubCountsTimer) {
        // One timer for the life of the state, restarted by every call: restarting a
        // pending one-shot timer is what cancels it.
        processingHubCountsTimer = TimerFactory::current().createTimer();
        processingHubCountsTimer->setSingleShot(true);
        QPointer<AppState> guard(&processingCore());
        // Nobody awaits the refresh started here; a QCoro task runs on after its handle is
        // dropped.
        QObject::connect(processingHubCountsTimer.get(), &Timer::timeout, &processingCore(), [guard] {
            if (guard)
                guard->refreshProcessingHubCounts();
        });
    }
    processingHubCountsTimer->stop();
    processingHubCountsTimer->start(kHubDebounce);
}

// A plain function that returns the inner task. For a new facility the reset comes before the
// scope is stored and the channel is opened; for the same facility the figures stay and only the
// channel is checked.
QCoro::Task<> AppStateProcessing::followProcessingHubFacility(QString facilityId)
{
    // A facility switch: the figures and the status of the previous facility go.
    if (facilityId != m_processingHubScopeFacilityId) {
        resetProcessingHubSession();
        m_processingHubScopeFacilityId = facilityId;
    }
    return ensureProcessingHubRealtimeSubscription(std::move(facilityId));
}

QCoro::Task<> AppStateProcessing::ensureProcessingHubRealtimeSubscription(QString facilityId)
{
    // The work is plain calls; it lives outside the coroutine frame.
    hubSyncChannel(*this, processingCore(), facilityId);
    // Makes this a coroutine to fit the task type. Nothing is awaited, so the channel work is done
    // by the time the call returns.
    co_return;
}

// Can be called repeatedly: without a channel it only clears fields that are already empty. The
// debounce timer is left alone; resetProcessingHubSession stops it.
void AppStateProcessing::tearDownProcessingHubRealtime()
{
    AppState &s = processingCore();
    if (processingHubChannel && s.isSupabaseActive()) {
        if (SupabaseClient *client = Backend::client()) {
            // Cut before the removal, so that a status the channel reports while closing no longer
            // reaches the handlers.
            QObject::disconnect(processingHubChannel, nullptr, &s, nullptr);
            try {
                client->realtime().removeChannel(processingHubChannel);
            } catch (...) {
                // A channel that cannot be removed is forgotten all the same.
            }
        }
    }
    // Cleared even when the backend is inactive or the removal throws. The two fields go together
    // because hubSyncChannel needs both to recognise a channel it can keep.
    processingHubChannel = nullptr;
    processingHubChannelFacilityId.reset();
}
