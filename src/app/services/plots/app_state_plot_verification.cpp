// The backend's verification decisions on the farmer's plots, by realtime event and poll.
#include "services/plots/app_state_plot_verification.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/realtime_data_sync.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcPlotVerification, "kavendu.plots.verification")

namespace {

constexpr char kVerificationChannelName[] = "public:plots_verification";

// Text members of a status row; anything else ends the poll.
QString verificationRowText(const QJsonObject &row, const char *key)
{
    // A missing member reads as undefined, which is not a string either, so it throws just like a
    // number or null would.
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        throw std::runtime_error(std::string("row member ") + key + " is not text");
    return v.toString();
}

} // namespace

// Defined here because the header only forward-declares Timer, and the unique_ptr needs the
// complete type to delete it.
AppStatePlotVerification::~AppStatePlotVerification() = default;

AppState &AppStatePlotVerification::verificationCore()
{
    // The cast is unchecked and holds because AppState derives from this class; the object must be
    // a whole AppState, so this must not be called from this class's constructor or destructor.
    return static_cast<AppState &>(*this);
}

void AppState::startVerificationStatusMonitoring()
{
    startPlotVerificationMonitoring();
}

void AppStatePlotVerification::startPlotVerificationMonitoring()
{
    AppState &state = verificationCore();
    // The flag arms the listener registered below. That listener is added once and kept over later
    // starts and stops, 0 meaning not yet registered, so a second start does not make it run twice
    // per notification.
    m_verificationMonitoring = true;
    if (!m_verificationListener)
        m_verificationListener = state.addListener([this] { resumeVerificationChannelIfNeeded(); });
    subscribeToPlotVerificationRealtime();
    startStatusPollingTimer();
}

void AppStatePlotVerification::resumeVerificationChannelIfNeeded()
{
    // A role change drops the channel and empties the plots; once the farmer's plots are
    // back the channel is too, rather than at the next PIN sign-in.
    AppState &state = verificationCore();
    // This runs on each state notification, so it must return early in the usual case. An existing
    // channel ends it, which also keeps the notifications of status updates from subscribing again
    // and again.
    if (!m_verificationMonitoring || plotVerificationChannel || !state.isAuthenticated || state.plotList.isEmpty())
        return;
    subscribeToPlotVerificationRealtime();
}

void AppStatePlotVerification::stopPlotVerificationPolling()
{
    // Without the flag the listener no longer resubscribes. The channel itself is left open here;
    // unsubscribePlotVerificationChannel closes it.
    m_verificationMonitoring = false;
    statusPollTimer.reset();
}

void AppStatePlotVerification::unsubscribePlotVerificationChannel()
{
    if (!plotVerificationChannel)
        return;
    AppState &state = verificationCore();
    RealtimeChannel *channel = plotVerificationChannel;
    // The member is cleared and the signals are cut before the channel is removed, so neither code
    // running during the removal nor a late event can still work with the old channel.
    plotVerificationChannel = nullptr;
    QObject::disconnect(channel, nullptr, &state, nullptr);
    SupabaseClient *client = Backend::client();
    try {
        if (client)
            client->realtime().removeChannel(channel);
    } catch (...) {
        // A channel that cannot be removed is dropped all the same.
    }
}

void AppStatePlotVerification::startStatusPollingTimer()
{
    AppState &state = verificationCore();
    // The old timer goes first, so a repeated start leaves one poll running rather than two.
    statusPollTimer.reset();
    statusPollTimer = TimerFactory::current().createTimer();
    QPointer<AppState> guard(&state);
    QObject::connect(statusPollTimer.get(), &Timer::timeout, &state, [guard] {
        if (!guard)
            return;
        RealtimeDataSync::startDetached([guard]() -> QCoro::Task<> {
            if (guard)
                co_await guard->checkPlotVerificationStatuses();
        }, QStringLiteral("Verification status poll"));
    });
    // Starting the timer polls nothing by itself; the first check comes with the first timeout.
    statusPollTimer->start(statusPollInterval);
}

QCoro::Task<> AppStatePlotVerification::checkPlotVerificationStatuses()
{
    AppState &state = verificationCore();
    // The online flag is not asked: offline the query fails and is logged, and the first
    // poll after the connection returns catches up.
    if (!state.isSupabaseActive() || state.plotList.isEmpty())
        co_return;
    SupabaseClient *client = Backend::client();
    if (!client)
        co_return;
    // The ids are a snapshot taken before the query suspends. The list may change meanwhile, which
    // is harmless to the loop below because each answer is looked up again by id and ignored when
    // its plot is gone.
    QVariantList ids;
    for (const PlotItem &plot : std::as_const(state.plotList))
        ids.append(plot.id);
    // AppState may be destroyed while the query is suspended, so neither state nor this may be
    // used after the co_await until the guard has been tested.
    QPointer<AppState> guard(&state);
    QString failure;
    bool changed = false;
    try {
        const QJsonArray rows = co_await client->from(QStringLiteral("plots"))
                                    .select(QStringLiteral("plot_id, verification_status, rejection_reason"))
                                    .in(QStringLiteral("plot_id"), ids)
                                    .rows();
        if (!guard)
            co_return;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            // A null status means there is no decision to apply, and the row is skipped. A row
            // lacking the member altogether is not null but undefined, so it goes on and ends the
            // poll in verificationRowText.
            if (row.value(QStringLiteral("verification_status")).isNull())
                continue;
            const QString plotId = verificationRowText(row, "plot_id");
            const QString status = verificationRowText(row, "verification_status");
            // Passing false holds the notification back: when three plots changed, listeners are
            // told once after the loop instead of three times.
            if (updatePlotVerificationStatusLocal(plotId, status, false))
                changed = true;
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!guard)
        co_return;
    if (!failure.isNull()) {
        qCWarning(lcPlotVerification).noquote() << QStringLiteral("Verification status poll check error: ") + failure;
        co_return;
    }
    if (changed)
        state.notifyListeners();
}

void AppStatePlotVerification::subscribeToPlotVerificationRealtime()
{
    AppState &state = verificationCore();
    if (!state.isSupabaseActive())
        return;
    SupabaseClient *client = Backend::client();
    if (!client)
        return;
    // The earlier channel is dropped before one of the same name is opened, so that its handler
    // does not deliver the same events as well.
    unsubscribePlotVerificationChannel();
    try {
        RealtimeChannel *channel = client->channel(QString::fromLatin1(kVerificationChannelName));
        PostgresChangeFilter filter;
        // The filter names only the table and the event, not the farmer. An update of a plot that
        // is not in the list can therefore arrive, and the lookup by id in
        // updatePlotVerificationStatusLocal discards it.
        filter.event = QStringLiteral("UPDATE");
        filter.schema = QStringLiteral("public");
        filter.table = QStringLiteral("plots");
        channel->onPostgresChanges(filter);
        AppState *target = &state;
        // The raw target pointer lasts as long as it is needed: state is the context object, so Qt
        // ends the connection when state is destroyed.
        QObject::connect(channel, &RealtimeChannel::postgresChange, &state, [target](const PostgresChange &change) {
            const QJsonObject row = change.newRecord;
            if (!row.contains(QStringLiteral("plot_id")))
                return;
            const QString plotId = row.value(QStringLiteral("plot_id")).toVariant().toString();
            const QJsonValue status = row.value(QStringLiteral("verification_status"));
            // Unlike the poll, an event with a null, missing or non-text status is dropped
            // quietly.
            if (!status.isString())
                return;
            target->updatePlotVerificationStatusLocal(plotId, status.toString());
        });
        channel->subscribe();
        // Remembered only once subscribe has returned. If a step above throws, the member stays
        // null, and the listener tries again at the next state notification.
        plotVerificationChannel = channel;
    } catch (const std::exception &error) {
        qCWarning(lcPlotVerification).noquote() << QStringLiteral("Realtime plots subscription error: ")
                + QString::fromUtf8(error.what());
    }
}

// Changes the list in memory first, then starts the store write and the activity as detached
// tasks, so the caller and the listeners see the new status without waiting for the disk.
bool AppStatePlotVerification::updatePlotVerificationStatusLocal(const QString &plotId, const QString &newStatus, bool notify)
{
    AppState &state = verificationCore();
    qsizetype index = -1;
    for (qsizetype i = 0; i < state.plotList.size(); ++i) {
        if (state.plotList.at(i).id == plotId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    // The event and the poll can both bring the same decision. The second arrival stops here, so
    // it is neither saved nor logged again and does not count as a change.
    if (state.plotList.at(index).verificationStatus == newStatus)
        return false;
    PlotItem updated = state.plotList.at(index);
    updated.verificationStatus = newStatus;
    state.plotList[index] = updated;

    QPointer<AppState> guard(&state);
    // Mapped now rather than inside the task, because mapPlotToIsar stamps the record with the
    // phone signed in at this moment; the session could be another one by the time the save runs.
    const Plot record = state.mapPlotToIsar(updated);
    RealtimeDataSync::startDetached([guard, record]() -> QCoro::Task<> {
        if (guard)
            co_await guard->isar().savePlot(record);
    }, QStringLiteral("Verified plot save"));
    const QString title = QStringLiteral("Plot \"") + updated.name + QStringLiteral("\" status updated: ") + newStatus;
    RealtimeDataSync::startDetached([guard, title]() -> QCoro::Task<> {
        if (guard)
            co_await guard->addActivity(QStringLiteral("EUDR Audit"), title,
                                        QStringLiteral("Verification status updated automatically via Supabase audit engine."));
    }, QStringLiteral("EUDR Audit activity"));

    if (notify)
        state.notifyListeners();
    return true;
}
