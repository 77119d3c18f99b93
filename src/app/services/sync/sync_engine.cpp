// The outbox push: one run takes the signed-in account's queue oldest first, replays each
// event, deletes what the backend accepted and counts an attempt on everything else.
#include "services/sync/sync_engine.h"

#include "platform/clock.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/phone_text.h"
#include "services/sync/event_replay.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kinds.h"
#include "services/sync/sync_texts.h"

#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

#include <chrono>

Q_LOGGING_CATEGORY(lcSync, "kavendu.sync")

namespace {

using namespace std::chrono_literals;

enum class Step { next, stop };

// What one run did to the queue, applied to AppState::pendingOutboxEvents when it ends so
// that a run reads the store's queue once, at its start.
struct RunTally {
    bool read = false;
    QSet<qint64> removed;
    QHash<qint64, qint64> attempts;
};

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Puts a line at the head of the in-memory sync log and stores it for the session phone.
QCoro::Task<> addLogLine(AppState &state, QString line)
{
    state.syncLogs.prepend(line);
    try {
        co_await state.isar().saveSyncLog(state.sessionPhone, line);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "[Sync] Could not store the sync log line:" << errorText(e);
    }
}

void notifyQuietly(AppState &state)
{
    try {
        state.notifyListeners();
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "[Sync] A listener failed:" << errorText(e);
    }
}

QCoro::Task<Step> pushOne(AppState &state, OutboxEvent event, QString sessionPhone, RunTally *tally)
{
    const QString kind = event.tableName.value();
    // Compared in canonical form: an owner stored in another spelling of the same number
    // is still the account's.
    if (PhoneText::digits(PhoneText::normalize(event.userPhone)) != PhoneText::digits(sessionPhone)) {
        qCInfo(lcSync).noquote() << QStringLiteral("[Outbox] Ignoring event %1: owner does not match the active account.").arg(event.id);
        co_return Step::next;
    }

    // A payload that does not decode ends the run's loop here (the caller's handler): the
    // events behind it wait for the next run, and no attempt is counted.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(event.serializedData->toUtf8(), &parseError);
    if (!doc.isObject())
        throw std::runtime_error(QStringLiteral("the payload of event #%1 is not a JSON object").arg(event.id).toStdString());
    QJsonObject payload = doc.object();

    // Found once: the descriptor of a registered kind stays where it is for the process.
    const OutboxKinds::Descriptor *descriptor = OutboxKinds::find(kind);
    QString failure;
    try {
        if (descriptor && descriptor->prepareSent && !descriptor->prepareSent(event, payload, sessionPhone))
            co_return Step::next;

        EventReplay::Conflict conflict;
        const EventReplay::Outcome outcome = co_await EventReplay::replay(state, event, payload, &conflict);
        if (outcome == EventReplay::Outcome::conflict) {
            state.isSyncing = false;
            state.conflictEvent = event;
            state.hasSyncConflict = true;
            state.conflictLocalData = conflict.local;
            state.conflictCloudData = conflict.cloud;
            notifyQuietly(state);
            co_return Step::stop;
        }
        co_await state.isar().deleteOutboxEvent(event.id);
        tally->removed.insert(event.id);
        if (outcome == EventReplay::Outcome::creditSkipped) {
            co_await addLogLine(state, SyncTexts::creditSkipLine());
            co_return Step::next;
        }
        if (descriptor && descriptor->afterSent)
            co_await descriptor->afterSent(state, event);
        co_return Step::next;
    } catch (const std::exception &e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }

    qCWarning(lcSync).noquote() << QStringLiteral("Error syncing event #%1: %2").arg(event.id).arg(failure);
    event.attempts += 1;
    try {
        co_await state.isar().saveOutboxEvent(event);
        tally->attempts.insert(event.id, event.attempts);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << QStringLiteral("[Sync] Could not count the attempt of event #%1: %2").arg(event.id).arg(errorText(e));
    }
    co_await addLogLine(state, SyncTexts::errorLine(Clock::current().now(), kind, event.id, failure));
    co_return Step::next;
}

QCoro::Task<> reloadActivities(AppState &state)
{
    const QString phone = PhoneText::normalize(state.sessionPhone);
    QList<ActivityEntry> entries;
    if (!phone.isEmpty()) {
        const QList<ActivityItem> items = co_await state.isar().getActivityItemsForUser(phone);
        for (const ActivityItem &item : items)
            entries.append(AppState::mapActivityFromIsar(item));
    }
    state.activityList = entries;
}

// The in-memory queue after the run: the events the backend took are gone, the others
// carry their new attempt counts. Events queued during the run are already in it.
void applyTally(AppState &state, const RunTally &tally)
{
    QList<OutboxEvent> &queue = state.pendingOutboxEvents;
    queue.removeIf([&](const OutboxEvent &e) { return tally.removed.contains(e.id); });
    if (tally.attempts.isEmpty())
        return;
    for (OutboxEvent &e : queue) {
        const auto it = tally.attempts.constFind(e.id);
        if (it != tally.attempts.constEnd())
            e.attempts = it.value();
    }
}

QCoro::Task<> finishRun(AppState &state, RunTally tally)
{
    if (tally.read) {
        applyTally(state, tally);
    } else {
        try {
            co_await state.refreshPendingOutboxEvents();
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "[Sync] Reloading the pending outbox failed:" << errorText(e);
        }
    }
    try {
        co_await reloadActivities(state);
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "[Sync] Reloading the activities failed:" << errorText(e);
    }
    const QDateTime now = Clock::current().now();
    const bool online = state.isSupabaseActive() && state.isOnline;
    QString closing = SyncTexts::deferredLine(now);
    if (online)
        closing = SyncTexts::successLine(now);
    co_await addLogLine(state, closing);
    state.isSyncing = false;
    notifyQuietly(state);
}

} // namespace

namespace SyncEngine {

QCoro::Task<> run(AppState &state)
{
    // Tested and set before the first wait, so two calls in one turn cannot both run.
    if (state.isSyncing)
        co_return;
    state.isSyncing = true;
    notifyQuietly(state);
    RunTally tally;
    co_await sleepFor(1s);

    if (state.isSupabaseActive() && state.isOnline) {
        if (!state.hasCurrentSupabasePhoneSession()) {
            co_await addLogLine(state, SyncTexts::pauseLine());
            state.isSyncing = false;
            notifyQuietly(state);
            co_return;
        }
        const QString phone = PhoneText::normalize(state.sessionPhone);
        try {
            // An event whose own backend call runs now is that call's to settle.
            const QList<OutboxEvent> snapshot = state.withoutHeldOutboxEvents(co_await Outbox::pendingFor(state.isar(), phone));
            // The one read of the queue in this run; the in-memory list starts from it.
            state.pendingOutboxEvents = snapshot;
            tally.read = true;
            for (const OutboxEvent &event : snapshot) {
                const Step step = co_await pushOne(state, event, phone, &tally);
                if (step == Step::stop) {
                    applyTally(state, tally);
                    notifyQuietly(state);
                    co_return;
                }
            }
        } catch (const std::exception &e) {
            qCWarning(lcSync).noquote() << "Sync engine error: " + errorText(e);
        }
    }
    co_await finishRun(state, tally);
}

} // namespace SyncEngine
