// The collection-hub dashboard record: the operator's facility row, registration summary,
// inventory figures, open lots and packaging readiness.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/intake/intake_readiness.h"
#include "utils/state_error.h"

namespace {

SupabaseClient &dashboardClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// Keeps "no row" apart from an empty map, so that the merge can tell the two cases apart.
std::optional<QVariantMap> dashboardRow(const std::optional<QJsonObject> &row)
{
    if (!row)
        return std::nullopt;
    return row->toVariantMap();
}

// Lots in any other status are left out by the query itself, so they never reach the merge.
QVariantList dashboardLotStatuses()
{
    QVariantList statuses;
    statuses.append(QStringLiteral("open"));
    statuses.append(QStringLiteral("processed"));
    return statuses;
}

} // namespace

QCoro::Task<QVariantMap> AppStateIntake::loadCollectionHubDashboard()
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Collection-hub dashboard"));
    // Must finish before the reads start, because the facility, inventory and lot queries all
    // filter by this id. An empty id ends the load before any of them is sent.
    const QString facilityId = co_await resolveIntakeFacilityId();
    if (facilityId.isEmpty())
        throw StateError(QStringLiteral("No active collection hub is assigned to this operator."));

    SupabaseClient &client = dashboardClient();
    // The five reads start at once; each task runs as soon as it is made.
    QCoro::Task<std::optional<QJsonObject>> facilityRead =
        client.from(QStringLiteral("trace_facilities"))
            .select(QStringLiteral("facility_id, facility_name, facility_type, county, scale_identifier, "
                                   "scale_calibration_expires_at, qr_label_printer_ready, intake_receipt_auto_print, "
                                   "operating_currency_code, active"))
            .eq(QStringLiteral("facility_id"), facilityId)
            .maybeSingle();
    QCoro::Task<std::optional<QJsonObject>> inventoryRead =
        client.from(QStringLiteral("facility_inventory_summary"))
            .select(QStringLiteral("received_batch_count, received_weight_kg, available_batch_count, "
                                   "available_batch_weight_kg, available_batch_bags, allocated_batch_count, "
                                   "allocated_weight_kg, allocated_bags, exception_batch_count, dispatched_batch_count"))
            .eq(QStringLiteral("facility_id"), facilityId)
            .maybeSingle();
    // Fetches the id column alone; no other detail of a lot is available to the merge.
    QCoro::Task<QJsonArray> lotsRead = client.from(QStringLiteral("aggregate_lots"))
                                           .select(QStringLiteral("aggregate_lot_id"))
                                           .eq(QStringLiteral("facility_id"), facilityId)
                                           .in(QStringLiteral("status"), dashboardLotStatuses())
                                           .rows();
    QCoro::Task<std::optional<QVariantMap>> registrationRead = s.loadOwnAggregatorRegistrationSummaryRow();
    QCoro::Task<QJsonValue> bagTypesRead = s.backendRpc(QStringLiteral("list_facility_bag_types"));

    // Awaiting one after another does not make the reads sequential, since they are already under
    // way; the total wait is roughly that of the slowest. A read that failed with an exception
    // rethrows it at its own co_await, so the order here decides which failure is reported first.
    const std::optional<QJsonObject> facility = co_await std::move(facilityRead);
    const std::optional<QJsonObject> inventory = co_await std::move(inventoryRead);
    const QJsonArray lots = co_await std::move(lotsRead);
    const std::optional<QVariantMap> registration = co_await std::move(registrationRead);
    const QJsonValue bagTypes = co_await std::move(bagTypesRead);

    // Only the facility row is mandatory. A missing inventory or registration row is passed on as
    // none.
    if (!facility)
        throw StateError(QStringLiteral("The assigned collection hub could not be found."));
    const QVariantMap facilityRow = facility->toVariantMap();
    // Loading the dashboard thus also hands the facility row to the app state, and this happens
    // before the merged record is returned.
    s.applyIntakeReceiptAutoPrintFromFacilityRecord(facilityRow);
    // Wraps the array as a JSON value, the same type in which the bag types arrive.
    const QJsonValue lotRows(lots);
    co_return IntakeReadiness::mergeDashboard(facilityRow, registration, dashboardRow(inventory), lotRows, bagTypes);
}

QCoro::Task<std::optional<QVariantMap>> AppStateIntake::loadOwnAggregatorRegistrationSummaryRow()
{
    AppState &s = intakeCore();
    std::optional<QVariantMap> found;
    // Gives none instead of throwing, so a caller can carry on without a registration summary.
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return found;
    // The phone of the current session goes first; the remembered one is used only when that is
    // empty.
    QString phone = s.sessionPhone;
    if (phone.isEmpty())
        phone = s.lastRememberedPhone;
    if (phone.isEmpty())
        co_return found;
    SupabaseClient &client = dashboardClient();
    // The stored phone may be written differently from the one held here, so each variation is
    // tried in turn. The first match wins, which makes the order of the variations significant.
    const QStringList forms = AppStateAuth::getPhoneVariations(phone);
    for (const QString &form : forms) {
        // The limit keeps the answer to one row when several facilities share a phone, as a
        // single-row read would otherwise fail on them. No sort order is requested, so which of
        // them comes back is left to the database.
        const std::optional<QJsonObject> row =
            co_await client.from(QStringLiteral("aggregator_facilities"))
                .select(QStringLiteral("business_name, owner_name, storage_capacity_mt, commodities, verification_status"))
                .eq(QStringLiteral("operator_phone"), form)
                .limit(1)
                .maybeSingle();
        if (row) {
            found = row->toVariantMap();
            break;
        }
    }
    co_return found;
}

bool AppStateIntake::isAggregatorUnderReview() const
{
    // Worked out from the access state on each call, so there is no separate flag to keep up to
    // date.
    return intakeCore().aggregatorAccessState() == AggregatorAccessState::underReview;
}
