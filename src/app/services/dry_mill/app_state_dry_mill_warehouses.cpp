// The organisation's marketing warehouses: the list the warehouse screen, the green intake
// and the dispatch area read, and the registration of a warehouse with its first bay.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "services/dry_mill/dry_mill_log.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// Trimming comes before the blank test, so a query of spaces alone goes out as JSON null, and "
// bay " goes out as "bay".
QJsonObject warehouseListParams(const QString &query)
{
    const QString trimmed = query.trimmed();
    QJsonObject params;
    params.insert(QStringLiteral("p_query"), trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed));
    params.insert(QStringLiteral("p_limit"), AppStateDryMill::kWarehouseListLimit);
    return params;
}

// The compact form keeps the parameters on a single log line.
QString warehouseParamsText(const QJsonObject &params)
{
    return QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
}

// Gets the error as an exception_ptr, so it can run after the caller's handler has ended and leave
// the rethrow to the caller.
void warehouseLogRegistrationFailure(const std::exception_ptr &error, const QJsonObject &params)
{
    const QString rule(80, QLatin1Char('='));
    QStringList lines{rule, QStringLiteral("❌ [MarketingWarehouse] register_marketing_warehouse RPC FAILED"),
                      QStringLiteral("Parameters: ") + warehouseParamsText(params),
                      QStringLiteral("Error: ") + DryMillLog::errorText(error)};
    // Rethrowing is how the concrete type behind the pointer is found. A PostgrestException adds
    // its four backend fields; any other type ends in the empty handler, because its text is
    // already in the block and an escaping exception would skip the log call below.
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        lines << QStringLiteral("Message: ") + e.message() << QStringLiteral("Code: ") + e.code
              << QStringLiteral("Details: ") + e.details << QStringLiteral("Hint: ") + e.hint;
    } catch (...) {
    }
    // A C++ exception carries no stack trace; the line says where it went on.
    lines << QStringLiteral("Stack Trace:") << QStringLiteral("   rethrown to the caller") << rule;
    // The lines go out in one call so that the block stays together in the log.
    DryMillLog::warn(lines.join(QLatin1Char('\n')));
}

} // namespace

// The query is taken by value so that it lives in the coroutine frame while the call is awaited.
// There is no handler here, so a failure goes to the awaiting caller as it is.
QCoro::Task<QList<QVariantMap>> AppStateDryMill::listOrgMarketingWarehouses(QString query)
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Marketing warehouse lookup"));
    const QJsonObject params = warehouseListParams(query);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_org_marketing_warehouses"), params);
    co_return AppState::jsonListOfMaps(reply);
}

QCoro::Task<QVariantMap> AppStateDryMill::registerMarketingWarehouse(QString facilityName, QString county,
                                                                      QString operatingMode, QString streetAddress,
                                                                      QString defaultLocationCode,
                                                                      double defaultLocationCapacityKg)
{
    AppState &s = dryMillCore();
    // The guard stands before the try block, so its refusal reaches the caller without a failure
    // block in the log and before anything is sent.
    s.requireOnlineAggregator(QStringLiteral("Marketing warehouse registration"));
    QJsonObject params;
    params.insert(QStringLiteral("p_facility_name"), facilityName.trimmed());
    params.insert(QStringLiteral("p_county"), county.trimmed());
    params.insert(QStringLiteral("p_operating_mode"), operatingMode.trimmed());
    params.insert(QStringLiteral("p_street_address"), streetAddress.trimmed());
    params.insert(QStringLiteral("p_default_location_code"), defaultLocationCode.trimmed());
    params.insert(QStringLiteral("p_default_location_capacity_kg"), defaultLocationCapacityKg);
    DryMillLog::info(QStringLiteral("[MarketingWarehouse] Calling RPC register_marketing_warehouse with params: ")
                     + warehouseParamsText(params));
    // Carries the exception out of the handler so that logging and rethrowing happen after it. A
    // successful call returns from inside the try block and never reaches them.
    std::exception_ptr failure;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("register_marketing_warehouse"), params);
        // A reply that is a single object is wrapped in a one-element array, so {"facility_id":
        // "a"} and [{"facility_id": "a"}] both give one row.
        const QList<QVariantMap> rows = AppState::jsonListOfMaps(reply.isObject() ? QJsonValue(QJsonArray{reply}) : reply);
        // Thrown inside the try block, so an empty reply is logged and rethrown just like a
        // backend error. The check also protects first(), which needs a non-empty list.
        if (rows.isEmpty())
            throw StateError(QStringLiteral("Register marketing warehouse returned no result."));
        const QVariantMap row = rows.first();
        // An id missing from the row is logged as empty text and does not fail the registration.
        DryMillLog::info(QStringLiteral("[MarketingWarehouse] Registration successful: facility_id=")
                         + row.value(QStringLiteral("facility_id")).toString() + QStringLiteral(", location_id=")
                         + row.value(QStringLiteral("location_id")).toString());
        co_return row;
    } catch (...) {
        failure = std::current_exception();
    }
    warehouseLogRegistrationFailure(failure, params);
    // Rethrows the same exception, so the caller can still catch it by its original type.
    std::rethrow_exception(failure);
}
