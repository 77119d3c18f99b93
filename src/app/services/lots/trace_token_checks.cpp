// The backend checks of harvest labels and dispatch tokens.
#include "services/lots/app_state_lots.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "services/app_state.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

// Checks a token by passing it to a backend procedure and returning the first record, if there is
// one. A harvest label that proves to be coffee gets a second check, whose record replaces the
// first when found. The log category defined here also serves lot_operations.cpp.
Q_LOGGING_CATEGORY(lcLots, "kavendu.lots")

AppState &AppStateLots::lotsCore()
{
    // Valid only while the object really is an AppState; the cast makes no runtime check.
    return static_cast<AppState &>(*this);
}

// An empty result means either that the check could not run or that no record came back, so
// callers cannot tell the two apart.
QCoro::Task<std::optional<QVariantMap>> AppStateLots::verifyTraceToken(QString procedure, QString token)
{
    AppState &state = lotsCore();
    SupabaseClient *client = Backend::client();
    if (!state.isOnline || !state.isSupabaseActive() || !client || token.size() < kMinimumTraceTokenLength)
        co_return std::nullopt;
    QJsonObject params;
    params.insert(QStringLiteral("p_token"), token);
    const QJsonValue reply = co_await client->rpc(procedure, params);
    if (reply.isArray()) {
        const QJsonArray rows = reply.toArray();
        if (!rows.isEmpty() && rows.first().isObject())
            co_return rows.first().toObject().toVariantMap();
        co_return std::nullopt;
    }
    if (reply.isObject())
        co_return reply.toObject().toVariantMap();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QVariantMap>> AppStateLots::verifyHarvestQrToken(QString token)
{
    const std::optional<QVariantMap> first = co_await verifyTraceToken(QStringLiteral("verify_harvest_qr_token"), token);
    if (!first || first->value(QStringLiteral("commodity")).toString().toLower() != QLatin1String("coffee"))
        co_return first;
    std::optional<QVariantMap> coffee;
    // Caught so that a failed second check cannot lose the record already found.
    try {
        coffee = co_await verifyTraceToken(QStringLiteral("verify_coffee_harvest_qr_token"), token);
    } catch (const std::exception &error) {
        qCInfo(lcLots).noquote() << QStringLiteral("[AggregateLots] Coffee label check failed, keeping the harvest record: ")
                                        + QString::fromUtf8(error.what());
    }
    if (coffee)
        co_return coffee;
    co_return first;
}
