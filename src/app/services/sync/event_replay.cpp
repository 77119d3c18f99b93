// The backend call behind each outbox event, looked up by its kind and action. The sends
// live with the domains that queue them, beside their direct writes.
#include "services/sync/event_replay.h"

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace EventReplay {

QCoro::Task<Outcome> replay(AppState &state, OutboxEvent event, QJsonObject payload, Conflict *conflict)
{
    const QString kind = event.tableName.value();
    const QString action = event.action.value();
    OutboxKinds::Send send;
    if (const OutboxKinds::Descriptor *descriptor = OutboxKinds::find(kind))
        send = descriptor->sends.value(action);
    if (!send) {
        qCInfo(lcSync).noquote() << QStringLiteral("[Sync] No backend call for %1 %2 (event #%3).").arg(kind, action).arg(event.id);
        co_return Outcome::pushed;
    }
    co_return co_await send(state, std::move(event), std::move(payload), conflict);
}

} // namespace EventReplay
