// The parchment lots in the dry mill's silos, with the lot-table read that stands in when
// the listing procedure cannot answer.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dry_mill/dry_mill_log.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

#include <optional>

namespace {

std::optional<QList<QVariantMap>> storedLotsOfReply(const QJsonValue &reply)
{
    if (!reply.isArray())
        return std::nullopt;
    return AppState::jsonListOfMaps(reply);
}

// A lot-table row with its weight and bags summed from its allocations, its grade
// (quality_grade, else "Standard") and the cooperative's names the silo card shows. The
// lot table holds no moisture: none is made up for it, and the card marks it missing.
QVariantMap storedLotOfTableRow(const QJsonObject &row)
{
    QVariantMap lot = row.toVariantMap();
    double weight = 0;
    qint64 bags = 0;
    for (const QJsonValue &input : row.value(QStringLiteral("aggregate_lot_inputs")).toArray()) {
        const QJsonObject allocation = input.toObject();
        weight += allocation.value(QStringLiteral("allocated_weight_kg")).toVariant().toDouble();
        bags += allocation.value(QStringLiteral("allocated_bags")).toVariant().toLongLong();
    }
    lot.insert(QStringLiteral("weight_kg"), weight);
    lot.insert(QStringLiteral("bag_count"), bags);
    const QString grade = lot.value(QStringLiteral("quality_grade")).toString().trimmed();
    lot.insert(QStringLiteral("intake_grade"), grade.isEmpty() ? QStringLiteral("Standard") : grade);
    lot.insert(QStringLiteral("origin_facility_name"), QStringLiteral("Registered Cooperative"));
    lot.insert(QStringLiteral("client_name"), QStringLiteral("Cooperative Client"));
    return lot;
}

} // namespace

QCoro::Task<QList<QVariantMap>> AppStateDryMill::loadDryMillStoredParchmentLots()
{
    AppState &s = dryMillCore();
    s.requireOnlineAggregator(QStringLiteral("Dry mill stored parchment"));
    QJsonObject params;
    params.insert(QStringLiteral("p_limit"), kStoredLotsLimit);
    std::optional<QList<QVariantMap>> listed;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_dry_mill_stored_parchment_lots"), params);
        listed = storedLotsOfReply(reply);
    } catch (...) {
        DryMillLog::warn(QStringLiteral("⚠️ [loadDryMillStoredParchmentLots] RPC failed, falling back to direct query: ")
                         + DispatchErrorText::full(std::current_exception()));
    }
    if (listed)
        co_return *listed;

    QList<QVariantMap> lots;
    try {
        // No facility filter: the backend decides which lots the reader sees.
        PostgrestQuery query = AuthSupport::client().from(QStringLiteral("aggregate_lots"));
        query
            .select(QStringLiteral("aggregate_lot_id, lot_code, storage_location, quality_grade, status, processing_state, "
                                   "created_at, aggregate_lot_inputs(allocated_weight_kg, allocated_bags)"))
            .eq(QStringLiteral("product_form"), QStringLiteral("dry_parchment"))
            .in(QStringLiteral("processing_state"),
                {QStringLiteral("available_reception"), QStringLiteral("pending_processing_acceptance")})
            .order(QStringLiteral("created_at"), false)
            .limit(kStoredLotsLimit);
        const QJsonArray rows = co_await query.rows();
        for (const QJsonValue &row : rows) {
            if (row.isObject())
                lots.append(storedLotOfTableRow(row.toObject()));
        }
    } catch (...) {
        DryMillLog::warn(QStringLiteral("❌ [loadDryMillStoredParchmentLots] Fallback query failed: ")
                         + DispatchErrorText::full(std::current_exception()));
        lots.clear();
    }
    co_return lots;
}
