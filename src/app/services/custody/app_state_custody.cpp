// The custody reads and the batch exception resolution.
#include "services/app_state.h"

#include "services/exporter/exporter_errors.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcCustody, "kavendu.custody")

AppState &AppStateCustody::custodyCore()
{
    return static_cast<AppState &>(*this);
}

// The id is taken by value because a coroutine copies its parameters into its frame; a reference
// could dangle once the caller moves on while the call is suspended.
QCoro::Task<QList<QVariantMap>> AppStateCustody::loadFacilityBatchCustodyHistory(QString batchId)
{
    AppState &s = custodyCore();
    // The guard stands outside the try, so a refusal goes straight to the caller and is not logged
    // as a load failure.
    s.requireOnlineAggregator(QStringLiteral("Batch custody history"));
    const QString id = batchId.trimmed();
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), id);
    // Holding the exception here lets logging and rethrowing happen after the catch block, with
    // the caller still receiving the original exception and its type.
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        reply = co_await s.backendRpc(QStringLiteral("get_facility_batch_custody_history"), params);
        // Thrown inside the try so that a malformed reply, null included, takes the same logged
        // path as a failed call.
        if (!reply.isArray())
            throw StateError(QStringLiteral("The custody history service returned an invalid response."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcCustody).noquote() << "[CustodyHistory] Load failed for batch" << id + QLatin1Char(':')
                                       << ExporterErrors::fullText(failure);
        // A C++ exception carries no stack trace; the label marks where it was rethrown.
        qCWarning(lcCustody).noquote() << "[CustodyHistory] Load stack" << "AppState::loadFacilityBatchCustodyHistory";
        std::rethrow_exception(failure);
    }
    co_return AppState::jsonListOfMaps(reply);
}

QCoro::Task<QList<QVariantMap>> AppStateCustody::loadOwnerCoffeeCustodyAtMills(int limit)
{
    // This reference is used again after the suspension, so the AppState must outlive the returned
    // task.
    AppState &s = custodyCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Owner coffee at mills"));
    QJsonObject params;
    params.insert(QStringLiteral("p_limit"), limit);
    // No array check or logging here, unlike the batch history: a failed call reaches the caller
    // directly and the reply's shape is left to jsonListOfMaps.
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_owner_coffee_custody_at_mills"), params);
    co_return AppState::jsonListOfMaps(reply);
}

QCoro::Task<std::optional<QVariantMap>> AppStateCustody::getAggregateLotCustodyJourney(QString aggregateLotId)
{
    AppState &s = custodyCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Custody journey"));
    QJsonObject params;
    params.insert(QStringLiteral("p_aggregate_lot_id"), aggregateLotId.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("get_aggregate_lot_custody_journey"), params);
    // An empty object still counts as a journey and returns an empty map; null, a list or a plain
    // value gives no result.
    if (!reply.isObject())
        co_return std::nullopt;
    co_return reply.toObject().toVariantMap();
}

QCoro::Task<QVariantMap> AppStateCustody::resolveBatchException(BatchExceptionResolution resolution)
{
    AppState &s = custodyCore();
    s.requireOnlineAggregator(QStringLiteral("Batch exception resolution"));
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), resolution.batchId.trimmed());
    params.insert(QStringLiteral("p_grade"), resolution.grade.trimmed());
    params.insert(QStringLiteral("p_variety"), resolution.variety.trimmed());
    // The readings and weights go out as JSON numbers without range checks. JSON has no NaN, so
    // callers should build the request through BatchResolution::prepare, which refuses it.
    params.insert(QStringLiteral("p_moisture_percent"), resolution.moisturePercent);
    params.insert(QStringLiteral("p_foreign_matter_percent"), resolution.foreignMatterPercent);
    params.insert(QStringLiteral("p_gross_weight_kg"), resolution.grossWeightKg);
    params.insert(QStringLiteral("p_tare_weight_kg"), resolution.tareWeightKg);
    params.insert(QStringLiteral("p_resolution_reason"), resolution.resolutionReason.trimmed());
    // The list's order is kept, and an empty list is sent as an empty array rather than left out.
    params.insert(QStringLiteral("p_evidence"), QJsonArray::fromStringList(resolution.evidence));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("resolve_batch_exception"), params);
    // The restore runs only after the backend call has succeeded, since a throw above skips it. It
    // comes before the reply is checked, so local data is refreshed even when rpcMap then rejects
    // the reply.
    co_await s.restoreUserDataFromCloud(s.userPhone());
    co_return AppState::rpcMap(reply, QStringLiteral("The exception resolution service returned an invalid response."));
}
