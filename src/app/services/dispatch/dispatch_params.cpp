/*
 * Builds the named JSON arguments for the dispatch procedures, one builder per call, and handles
 * what comes back: replies become row maps and failures become log lines. Optional text goes
 * through putSupplied, which drops the key when nothing but blanks was given, so the procedure
 * sees a missing argument instead of empty text. The builders check neither ranges nor required
 * fields; they only shape what they are given. The error block takes the same parameter map that a
 * builder produced and redacts it before printing. Nothing here keeps state between calls.
 */
#include "services/dispatch/dispatch_params.h"

#include "platform/backend/backend_errors.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace DispatchParams {

namespace {

QJsonArray dispatchLinesJson(const QList<QVariantMap> &lines)
{
    // List order is kept, and an empty list gives an empty array, not null.
    QJsonArray out;
    for (const QVariantMap &line : lines)
        out.append(QJsonObject::fromVariantMap(line));
    return out;
}

void putSupplied(QJsonObject &params, const char *key, const std::optional<QString> &value)
{
    // The trimmed copy from suppliedInput is what gets inserted: " F1 " is sent as "F1", while "
    // " adds no key.
    if (const std::optional<QString> supplied = suppliedInput(value))
        params.insert(QLatin1String(key), *supplied);
}

QString paramsFieldText(const QString &value)
{
    // A null QString prints as "null" and an empty one as nothing, so the log can tell a field
    // that was never set from one set to empty text.
    return value.isNull() ? QStringLiteral("null") : value;
}

} // namespace

QJsonObject mixedDispatch(const MixedDispatchRequest &request)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_lines"), dispatchLinesJson(request.batchLines));
    // Sent as an empty array whatever the request holds; the lots of this request travel with
    // their weights in p_aggregate_lot_lines below.
    params.insert(QStringLiteral("p_aggregate_lot_ids"), QJsonArray());
    params.insert(QStringLiteral("p_destination_facility_id"), request.destinationFacilityId);
    params.insert(QStringLiteral("p_truck_number"), request.truckNumber.trimmed());
    params.insert(QStringLiteral("p_driver_name"), request.driverName.trimmed());
    params.insert(QStringLiteral("p_driver_phone"), request.driverPhone.trimmed());
    params.insert(QStringLiteral("p_seal_number"), request.sealNumber.trimmed());
    // Always sent: null without a reason; a reason of blanks is sent as empty text.
    if (request.varianceReason)
        params.insert(QStringLiteral("p_variance_reason"), request.varianceReason->trimmed());
    else
        params.insert(QStringLiteral("p_variance_reason"), QJsonValue(QJsonValue::Null));
    // Unlike p_lines, this key is left out when there are no lot lines.
    if (!request.aggregateLotLines.isEmpty())
        params.insert(QStringLiteral("p_aggregate_lot_lines"), dispatchLinesJson(request.aggregateLotLines));
    putSupplied(params, "p_return_custody_facility_id", request.returnCustodyFacilityId);
    return params;
}

QJsonObject gradeDispatch(const GradeDispatchRequest &request)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_lines"), dispatchLinesJson(request.lines));
    params.insert(QStringLiteral("p_destination_facility_id"), request.destinationFacilityId);
    params.insert(QStringLiteral("p_truck_number"), request.truckNumber.trimmed());
    params.insert(QStringLiteral("p_driver_name"), request.driverName.trimmed());
    params.insert(QStringLiteral("p_driver_phone"), request.driverPhone.trimmed());
    params.insert(QStringLiteral("p_seal_number"), request.sealNumber.trimmed());
    putSupplied(params, "p_custody_override_reason", request.custodyOverrideReason);
    putSupplied(params, "p_dispatching_facility_id", request.dispatchingFacilityId);
    putSupplied(params, "p_shipment_id", request.shipmentId);
    // Sent only when true, so a later truck's call has no such key. Nothing here stops
    // createShipment and shipmentId from being set together; the caller has to choose one.
    if (request.createShipment)
        params.insert(QStringLiteral("p_create_shipment"), true);
    return params;
}

QJsonObject destinationReceipt(const QString &dispatchId, double receivedWeightKg, const QString &sealCondition,
                               const QString &notes, const QStringList &evidence)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_dispatch_id"), dispatchId);
    params.insert(QStringLiteral("p_received_weight_kg"), receivedWeightKg);
    params.insert(QStringLiteral("p_seal_condition"), sealCondition);
    // Notes are not treated as optional: blank notes are still sent, as empty text. The seal
    // condition above goes out exactly as given.
    params.insert(QStringLiteral("p_notes"), notes.trimmed());
    params.insert(QStringLiteral("p_evidence"), QJsonArray::fromStringList(evidence));
    return params;
}

QJsonObject dispatchableGradeLots(const std::optional<QString> &dispatchingFacilityId)
{
    QJsonObject params;
    putSupplied(params, "p_dispatching_facility_id", dispatchingFacilityId);
    return params;
}

QJsonObject openGradeShipments(const QString &destinationFacilityId,
                               const std::optional<QString> &dispatchingFacilityId)
{
    QJsonObject params;
    // The destination is a required key here, so a blank one is sent as empty text and not dropped
    // like the dispatching facility.
    params.insert(QStringLiteral("p_destination_facility_id"), destinationFacilityId.trimmed());
    putSupplied(params, "p_dispatching_facility_id", dispatchingFacilityId);
    return params;
}

QJsonObject gradeDestinations(const std::optional<QString> &custodyOwnerOrganizationId,
                              const std::optional<QString> &declaredReturnCustodyFacilityId,
                              const std::optional<QString> &originFacilityId)
{
    QJsonObject params;
    putSupplied(params, "p_custody_owner_organization_id", custodyOwnerOrganizationId);
    putSupplied(params, "p_declared_return_custody_facility_id", declaredReturnCustodyFacilityId);
    putSupplied(params, "p_origin_facility_id", originFacilityId);
    return params;
}

QJsonObject destinationSearch(const QString &query, int limit)
{
    QJsonObject params;
    const QString trimmed = query.trimmed();
    // The key is present either way: "  " is sent as an explicit null and " mill " as "mill".
    if (trimmed.isEmpty())
        params.insert(QStringLiteral("p_query"), QJsonValue(QJsonValue::Null));
    else
        params.insert(QStringLiteral("p_query"), trimmed);
    params.insert(QStringLiteral("p_limit"), limit);
    return params;
}

QJsonObject redactedForLog(const QJsonObject &params)
{
    // Works on a copy, so the map used for the real call keeps the driver's details. Removing a
    // key that is not there does nothing, which lets maps from other builders pass through
    // unchanged.
    QJsonObject out = params;
    out.remove(QStringLiteral("p_driver_name"));
    out.remove(QStringLiteral("p_driver_phone"));
    return out;
}

QStringList mixedDispatchErrorBlock(const std::exception_ptr &error, const QJsonObject &params)
{
    const QString rule(80, QLatin1Char('='));
    QStringList lines;
    lines << rule << QStringLiteral("[AppState.createConfirmedMixedDispatch] RPC ERROR:")
          << QStringLiteral("  Exception: ") + DispatchErrorText::full(error);
    // Rethrowing is how the concrete type is recovered from an exception_ptr. A null pointer must
    // not be rethrown, hence the check. Any type other than PostgrestException ends in the empty
    // catch, because its text is already in the Exception line above, and the block still gets its
    // parameters and closing rule.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        lines << QStringLiteral("  PostgrestException:") << QStringLiteral("    • Message: ") + paramsFieldText(e.message())
              << QStringLiteral("    • Code:    ") + paramsFieldText(e.code)
              << QStringLiteral("    • Details: ") + paramsFieldText(e.details)
              << QStringLiteral("    • Hint:    ") + paramsFieldText(e.hint);
    } catch (...) {
    }
    // Redaction happens here, so callers pass the full parameter map. The compact form keeps the
    // JSON on a single line.
    lines << QStringLiteral("  RPC Method: create_confirmed_mixed_dispatch")
          << QStringLiteral("  RPC Params: ")
                 + QString::fromUtf8(QJsonDocument(redactedForLog(params)).toJson(QJsonDocument::Compact))
          << rule;
    return lines;
}

std::optional<QVariantMap> firstMapOf(const QJsonValue &reply)
{
    if (reply.isArray()) {
        const QJsonArray list = reply.toArray();
        // Only the first element is looked at: a list such as [5, {...}] gives none even though a
        // map follows.
        if (!list.isEmpty() && list.first().isObject())
            return list.first().toObject().toVariantMap();
        return std::nullopt;
    }
    if (reply.isObject())
        return reply.toObject().toVariantMap();
    return std::nullopt;
}

} // namespace DispatchParams
