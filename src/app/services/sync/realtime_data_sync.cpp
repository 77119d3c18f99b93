// Live changes of the account's rows: each channel listens to one table, its handler
// picks what concerns the signed-in account and refreshes the session from it.
#include "services/sync/realtime_data_sync.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/phone_text.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <chrono>

Q_LOGGING_CATEGORY(lcRealtimeSync, "kavendu.realtimesync")

namespace RealtimeDataSync {

namespace {

using namespace std::chrono_literals;

// Both parameters are taken by value so that they live in the coroutine frame: startDetached has
// already returned when a suspended `work` ends, and `what` is still needed for the log line.
QCoro::Task<> runDetached(std::function<QCoro::Task<>()> work, QString what)
{
    // Nobody awaits this task, so an exception that is not caught here would reach no caller and
    // leave no trace in the log.
    try {
        co_await work();
    } catch (const std::exception &e) {
        qCWarning(lcRealtimeSync).noquote() << "[Realtime]" << what << "failed:" << QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcRealtimeSync).noquote() << "[Realtime]" << what << "failed";
    }
}

// Reads a column as text whatever its JSON type: "abc" stays as it is and the number 12 becomes
// "12". A missing key and a JSON null both give empty text, so handlers that must tell them apart
// look at the row itself.
QString rowText(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return {};
    return v.toVariant().toString();
}

// A set store id is what marks the session as an operator's; the handlers and the heartbeat choose
// between credit requests and the profile by it.
bool isOperator(AppState &state)
{
    return !state.operatorStoreId.isEmpty();
}

// The state is captured as a plain pointer, so it has to outlive the load; the phone is copied
// because the caller's reference may be gone by then.
void reloadProfile(AppState &state, const QString &phone)
{
    AppState *self = &state;
    startDetached([self, phone] { return self->loadFarmerProfile(phone); }, QStringLiteral("Profile reload"));
}

void reloadCreditRequests(AppState &state)
{
    AppState *target = &state;
    startDetached([target] { return target->fetchOperatorCreditRequests(); }, QStringLiteral("Credit request reload"));
}

void saveProfile(AppState &state)
{
    AppState *target = &state;
    startDetached([target] { return target->saveFarmerProfile(); }, QStringLiteral("Profile save"));
}

// Collects just the columns that differ from the session, so a row that repeats known values
// causes neither a save nor a notification.
void onProfiles(AppState &state, const QString &phone, const PostgresChange &change)
{
    const QJsonObject row = change.newRecord;
    if (row.isEmpty() || !samePhone(rowText(row, "phone"), phone))
        return;
    const QVariantMap session = state.profileColumns();
    QVariantMap changes;
    // A key that is present counts even when its value is null: rowText then gives empty text,
    // which replaces a non-empty session status. A row without the key leaves the status alone.
    if (row.contains(QStringLiteral("kyc_status"))) {
        const QString status = rowText(row, "kyc_status");
        if (status != session.value(QStringLiteral("kyc_status")).toString()) {
            changes.insert(QStringLiteral("kyc_status"), status);
            qCInfo(lcRealtimeSync).noquote() << "KYC status updated via Realtime (profiles): " + status;
        }
    }
    const QString fullName = rowText(row, "full_name");
    bool nameChanged = false;
    // Unlike the status, an empty name is ignored, so a null or blank column cannot erase the name
    // of the session.
    if (!fullName.isEmpty() && fullName != session.value(QStringLiteral("full_name")).toString()) {
        changes.insert(QStringLiteral("full_name"), fullName);
        nameChanged = true;
    }
    if (changes.isEmpty())
        return;
    // The save is given no data and works from the state, so the new columns and the session name
    // must be in place before it starts.
    state.applyProfileColumns(changes);
    if (nameChanged)
        state.sessionName = fullName;
    saveProfile(state);
    state.notifyListeners();
}

// Works like onProfiles, on the KYC table, where the phone column may have either of two names and
// the credit amount is carried along.
void onFarmerKyc(AppState &state, const QString &phone, const PostgresChange &change)
{
    const QJsonObject row = change.newRecord;
    if (row.isEmpty())
        return;
    const QJsonValue userPhone = row.value(QStringLiteral("user_phone"));
    // The fallback to "phone" applies when "user_phone" is missing or null. An empty "user_phone"
    // is still used, and samePhone then rejects the row.
    const QString rowPhone = (userPhone.isUndefined() || userPhone.isNull()) ? rowText(row, "phone") : rowText(row, "user_phone");
    if (!samePhone(rowPhone, phone))
        return;
    const QVariantMap session = state.profileColumns();
    QVariantMap changes;
    if (row.contains(QStringLiteral("kyc_status"))) {
        const QString status = rowText(row, "kyc_status");
        if (status != session.value(QStringLiteral("kyc_status")).toString())
            changes.insert(QStringLiteral("kyc_status"), status);
    }
    // A null national id means no news here and keeps the session's value.
    const QJsonValue nationalId = row.value(QStringLiteral("national_id"));
    if (!nationalId.isUndefined() && !nationalId.isNull()
        && rowText(row, "national_id") != session.value(QStringLiteral("national_id")).toString())
        changes.insert(QStringLiteral("national_id"), rowText(row, "national_id"));
    const QJsonValue credit = row.value(QStringLiteral("outstanding_credit"));
    if (!credit.isUndefined() && !credit.isNull()) {
        // The amount may arrive as a JSON number or as text: "1500.50" and 1500.5 both give
        // 1500.5. Text that is not a number gives 0.
        const double amount = credit.isString() ? credit.toString().toDouble() : credit.toDouble();
        // A session without the column reads as 0, so a first row with a credit of 0 is no change.
        if (amount != session.value(QStringLiteral("outstanding_credit")).toDouble()) {
            changes.insert(QStringLiteral("outstanding_credit"), amount);
            qCInfo(lcRealtimeSync).noquote() << "Outstanding credit updated via Realtime (farmer_kyc_profiles): KES "
                                                + QString::number(amount);
        }
    }
    if (changes.isEmpty())
        return;
    state.applyProfileColumns(changes);
    saveProfile(state);
    state.notifyListeners();
}

// Takes nothing from the row itself: the row only decides whether to reload, and the fresh data
// comes from the fetch.
void onFinancing(AppState &state, const QString &phone, const PostgresChange &change)
{
    qCInfo(lcRealtimeSync).noquote() << "Realtime change detected on agrovet_input_financing!";
    // A deletion brings no new record, so the old one is used to find out whom it concerns.
    const QJsonObject row = change.newRecord.isEmpty() ? change.oldRecord : change.newRecord;
    const QString storeId = state.operatorStoreId;
    const QString rowStore = rowText(row, "agrovet_store_id");
    // With a store id set the last term holds for every row, so an operator reloads on each change
    // of the table. Without one, the phone alone decides.
    const bool concerns = samePhone(rowText(row, "farmer_phone"), phone) || (!rowStore.isEmpty() && rowStore == storeId)
        || !storeId.isEmpty();
    if (!concerns)
        return;
    if (!storeId.isEmpty())
        reloadCreditRequests(state);
    else
        reloadProfile(state, phone);
    // The reload has only been started, so listeners may run before its data has arrived.
    state.notifyListeners();
}

// Only an operator's store is loaded again; for other accounts the change does no more than notify
// the listeners.
void onProducts(AppState &state, const QString &, const PostgresChange &)
{
    qCInfo(lcRealtimeSync).noquote() << "Realtime change detected on agrovet_products";
    if (isOperator(state)) {
        AppState *self = &state;
        startDetached([self] { return self->loadOperatorStore(); }, QStringLiteral("Operator store reload"));
    }
    state.notifyListeners();
}

// The row is not examined, so a repayment of another account also triggers the reload, which
// fetches data for this session only by its own role or phone.
void onRepayments(AppState &state, const QString &phone, const PostgresChange &)
{
    qCInfo(lcRealtimeSync).noquote() << "Realtime change detected on agrovet_credit_repayments";
    if (isOperator(state))
        reloadCreditRequests(state);
    else
        reloadProfile(state, phone);
    state.notifyListeners();
}

void onHarvest(AppState &state, const QString &phone, const PostgresChange &)
{
    qCInfo(lcRealtimeSync).noquote() << "Realtime change detected on harvest_batches";
    reloadProfile(state, phone);
    state.notifyListeners();
}

using Handler = void (*)(AppState &, const QString &, const PostgresChange &);

// One row of the channel table. `field` is a pointer to member, so `state.*(spec.field)` is the
// slot in AppState that holds the live channel.
struct ChannelSpec {
    const char *prefix;
    const char *table;
    const char *event;
    RealtimeChannel *AppState::*field;
    Handler handler;
};

// Both subscribe and tearDown walk this table, so a row added here is opened and closed without
// further code. "UPDATE" keeps inserts and deletions of profiles away from onProfiles; "*" lets
// every kind of change through.
const ChannelSpec kChannels[] = {
    {"kyc-profiles-", "profiles", "UPDATE", &AppState::kycProfilesChannel, &onProfiles},
    {"kyc-farmer-", "farmer_kyc_profiles", "*", &AppState::kycFarmerChannel, &onFarmerKyc},
    {"financing-realtime-", "agrovet_input_financing", "*", &AppState::financingChannel, &onFinancing},
    {"products-realtime-", "agrovet_products", "*", &AppState::productsChannel, &onProducts},
    {"repayments-realtime-", "agrovet_credit_repayments", "*", &AppState::repaymentsChannel, &onRepayments},
    {"harvest-realtime-", "harvest_batches", "*", &AppState::harvestChannel, &onHarvest},
};

} // namespace

bool samePhone(const QString &rowPhone, const QString &subscribedPhone)
{
    // Rows keep the phone as it was written ("0712…", "254712…", "+254 712…"): the digits
    // decide, and the last nine of them where the country part is written differently.
    const QString a = PhoneText::digits(rowPhone);
    const QString b = PhoneText::digits(subscribedPhone);
    // Without this test two empty strings would be equal, and a row without a phone would match a
    // session without one.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // "0712345678" and "254712345678" differ as a whole, but both end in "712345678" and so match.
    // A shorter string is returned whole by right(9), so "12" matches only "12".
    return a == b || a.right(9) == b.right(9);
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on after its Task
// object is gone.
void startDetached(std::function<QCoro::Task<>()> work, QString what)
{
    runDetached(std::move(work), std::move(what));
}

// Reloads at a fixed pace whether or not a channel has reported a change. Calling it again
// replaces the earlier timer, so there is one heartbeat at a time.
void startHeartbeat(AppState &state, const QString &phone)
{
    state.realtimeHeartbeatTimer.reset();
    state.realtimeHeartbeatTimer = TimerFactory::current().createTimer();
    QPointer<AppState> guard(&state);
    QObject::connect(state.realtimeHeartbeatTimer.get(), &Timer::timeout, &state, [guard, phone] {
        // Tested on each tick, so going offline merely idles the timer and the reloads resume by
        // themselves. The role is read here too, so a switch takes effect at the next tick.
        if (!guard || !guard->isSupabaseActive() || !guard->isOnline || phone.isEmpty())
            return;
        if (isOperator(*guard))
            reloadCreditRequests(*guard);
        else
            reloadProfile(*guard, phone);
    });
    state.realtimeHeartbeatTimer->start(15s);
}

void tearDown(AppState &state, bool includeProcessingHub)
{
    state.stopKycPolling();
    state.realtimeHeartbeatTimer.reset();
    SupabaseClient *client = state.isSupabaseActive() ? Backend::client() : nullptr;
    for (const ChannelSpec &spec : kChannels) {
        // A reference to the slot in AppState, so that clearing it below empties the field itself
        // and not a copy.
        RealtimeChannel *&channel = state.*(spec.field);
        if (!channel || !client)
            continue;
        // Done before the removal so that signals sent while the channel closes no longer reach
        // the handlers. Only connections to this state are cut.
        QObject::disconnect(channel, nullptr, &state, nullptr);
        try {
            client->realtime().removeChannel(channel);
        } catch (...) {
            // A channel that cannot be removed is dropped all the same.
        }
        channel = nullptr;
    }
    if (includeProcessingHub)
        state.endProcessingHubSession();
}

void subscribe(AppState &state, const QString &phone)
{
    if (!state.isSupabaseActive() || !state.isOnline || phone.isEmpty())
        return;
    SupabaseClient *client = Backend::client();
    if (!client)
        return;
    // Clears the earlier timer and channels first; otherwise a second call would leave two sets
    // delivering each change twice. It also stops the KYC poll, which is not restarted here.
    tearDown(state, false);
    // Started ahead of the channels, so the periodic reload runs even when setting them up throws.
    startHeartbeat(state, phone);
    try {
        for (const ChannelSpec &spec : kChannels) {
            RealtimeChannel *channel = client->channel(QLatin1String(spec.prefix) + phone);
            PostgresChangeFilter filter;
            filter.event = QLatin1String(spec.event);
            filter.table = QLatin1String(spec.table);
            // No row filter: the phone only names the channel, every change of the table
            // arrives and the handler picks out the account's own.
            channel->onPostgresChanges(filter);
            const Handler handler = spec.handler;
            AppState *target = &state;
            QObject::connect(channel, &RealtimeChannel::postgresChange, &state,
                             [target, phone, handler](const PostgresChange &change) {
                                 // Qt does not support exceptions leaving a slot, so they end
                                 // here. Failures of the reloads a handler starts are caught in
                                 // runDetached instead.
                                 try {
                                     handler(*target, phone, change);
                                 } catch (const std::exception &e) {
                                     qCWarning(lcRealtimeSync).noquote() << "[Realtime] Change handler failed:" << e.what();
                                 }
                             });
            const QString table = QLatin1String(spec.table);
            QObject::connect(channel, &RealtimeChannel::statusChanged, &state, [table](ChannelStatus status, const QString &reason) {
                // Indexed by the number of the status, so the names must keep the order of
                // ChannelStatus, and a new status needs an entry here.
                static const char *names[] = {"SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED"};
                qCInfo(lcRealtimeSync).noquote() << table + QStringLiteral(" Realtime channel status: ")
                                                    + QLatin1String(names[int(status)]) + QStringLiteral(", error: ") + reason;
            });
            // Stored before subscribing, so that tearDown can find the channel even if subscribe()
            // throws. The signals are connected by then as well, so early ones are not missed.
            state.*(spec.field) = channel;
            channel->subscribe();
        }
    } catch (const std::exception &e) {
        // A throw ends the loop: channels opened so far stay in their slots, the remaining ones
        // wait for the next subscribe call, and the heartbeat goes on.
        qCWarning(lcRealtimeSync).noquote() << "Failed to subscribe to Supabase Realtime changes: " + QString::fromUtf8(e.what());
    }
}

} // namespace RealtimeDataSync
