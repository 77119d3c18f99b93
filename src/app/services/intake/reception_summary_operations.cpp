// The reception summary of the receive-produce workstation: the day's deliveries and the
// recent receipts, from facility_receipts or, when that cannot be read, from the outbox.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/intake/intake_errors.h"
#include "services/intake/reception_summary.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcReceptionSummary, "kavendu.intake.summary")

namespace {

// Applies to the backend query and, in the fallback, to the list cut from the outbox, so both
// sources fill the same number of places at most.
constexpr int kRecentReceiptLimit = 5;

// Elements that are no JSON objects are dropped, so they count neither as entries nor in the
// totals.
QList<QVariantMap> summaryRows(const QJsonArray &rows)
{
    QList<QVariantMap> out;
    for (const QJsonValue &row : rows) {
        if (row.isObject())
            out.append(row.toObject().toVariantMap());
    }
    return out;
}

} // namespace

// Tries the backend first and falls back to the outbox when the client is inactive or offline,
// when no facility id is known or when the query fails. The caller gets its entries in each case;
// the shared fields are written only by the latest call.
QCoro::Task<QList<QVariantMap>> AppStateIntake::loadRecentFacilityReceipts(bool notify)
{
    AppState &s = intakeCore();
    // Taken before the first co_await. A call started while this one waits raises the counter
    // again, which is how the check at the end notices that this result is out of date.
    const quint64 read = ++m_receiptsReads;
    const QDateTime now = Clock::current().now();
    const ReceptionSummary::LocalBatchLookup localBatch = [&s](const QString &id) {
        return IntakeLocalBatches::find(s, id);
    };
    QList<QVariantMap> entries;
    int total = 0;
    bool fromBackend = false;
    SupabaseClient *client = Backend::client();
    if (s.isSupabaseActive() && s.isOnline && client) {
        std::exception_ptr failure;
        try {
            const QString facilityId = co_await resolveIntakeFacilityId();
            if (!facilityId.isEmpty()) {
                QJsonArray rows;
                // The exception is carried out of the handler in a variable because C++ allows no
                // co_await inside a catch block, and the retry has to wait for a second query.
                std::exception_ptr embeddedFailure;
                try {
                    rows = co_await client->from(QStringLiteral("facility_receipts"))
                               .select(QStringLiteral("receipt_id, batch_id, received_weight_kg, received_bags, "
                                                      "storage_location, received_at, "
                                                      "harvest_batches(commodity, variety, batch_status, product_form)"))
                               .eq(QStringLiteral("facility_id"), facilityId)
                               .order(QStringLiteral("received_at"), false)
                               .limit(kRecentReceiptLimit)
                               .rows();
                } catch (...) {
                    embeddedFailure = std::current_exception();
                }
                if (embeddedFailure) {
                    qCWarning(lcReceptionSummary).noquote()
                        << QStringLiteral("[RecentReceipts] Embedded select failed, retrying plain: ")
                               + IntakeErrors::text(embeddedFailure);
                    // The plain query does without the joined harvest_batches, so entryFromRow
                    // takes commodity, variety and status from the local batch where there is one.
                    // If this query fails too, the exception reaches the outer handler and the
                    // outbox is used.
                    rows = co_await client->from(QStringLiteral("facility_receipts"))
                               .select(QStringLiteral("receipt_id, batch_id, received_weight_kg, received_bags, "
                                                      "storage_location, received_at"))
                               .eq(QStringLiteral("facility_id"), facilityId)
                               .order(QStringLiteral("received_at"), false)
                               .limit(kRecentReceiptLimit)
                               .rows();
                }
                for (const QVariantMap &row : summaryRows(rows))
                    entries.append(ReceptionSummary::entryFromRow(row, localBatch, now));
                // A provisional total that stands when the count query fails or brings no count.
                // With 23 receipts it is 5 here and becomes 23 once the count arrives.
                total = int(entries.size());
                try {
                    // Only the count is used from this answer, so one row is enough.
                    const PostgrestResult counted = co_await client->from(QStringLiteral("facility_receipts"))
                                                        .select(QStringLiteral("receipt_id"))
                                                        .eq(QStringLiteral("facility_id"), facilityId)
                                                        .limit(1)
                                                        .count()
                                                        .execute();
                    if (counted.count)
                        total = int(*counted.count);
                } catch (const std::exception &error) {
                    qCWarning(lcReceptionSummary).noquote()
                        << QStringLiteral("[RecentReceipts] Count failed: ") + QString::fromUtf8(error.what());
                }
                // Set only after the rows have become entries; an error before this point leaves
                // it false and leads to the outbox.
                fromBackend = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            qCWarning(lcReceptionSummary).noquote()
                << QStringLiteral("[RecentReceipts] Error querying facility receipts: ") + IntakeErrors::text(failure);
    }
    if (!fromBackend) {
        entries.append(ReceptionSummary::pendingEntries(s.pendingOutboxEvents, localBatch));
        // Taken before the list is cut: 7 pending deliveries give a total of 7 and 5 entries.
        total = int(entries.size());
        if (entries.size() > kRecentReceiptLimit)
            entries = entries.mid(0, kRecentReceiptLimit);
    }
    // A newer load has begun, so this one must not overwrite its fields or notify listeners with
    // older data.
    if (read != m_receiptsReads)
        co_return entries;
    m_recentFacilityReceipts = entries;
    recentFacilityReceiptTotal = total;
    if (notify)
        s.notifyListeners();
    co_return entries;
}

// Follows the same pattern as loadRecentFacilityReceipts but has its own read counter, so the two
// loads do not make each other out of date. It sets the three day fields together and does not
// notify listeners itself.
QCoro::Task<int> AppStateIntake::loadTodayAggregatorDeliveryCount()
{
    AppState &s = intakeCore();
    const quint64 read = ++m_dayTotalsReads;
    const QDateTime now = Clock::current().now();
    // Bounds and fallback date both come from the one `now` read above, so a load that waits
    // across midnight still reports a single day.
    const ReceptionSummary::DayBounds bounds = ReceptionSummary::dayBounds(now);
    ReceptionSummary::DayTotals totals;
    bool fromBackend = false;
    SupabaseClient *client = Backend::client();
    if (s.isSupabaseActive() && s.isOnline && client) {
        std::exception_ptr failure;
        try {
            const QString facilityId = co_await resolveIntakeFacilityId();
            if (!facilityId.isEmpty()) {
                const QJsonArray rows = co_await client->from(QStringLiteral("facility_receipts"))
                                            .select(QStringLiteral("receipt_id, received_weight_kg, received_bags"))
                                            .eq(QStringLiteral("facility_id"), facilityId)
                                            .gte(QStringLiteral("received_at"), bounds.startUtc)
                                            .lt(QStringLiteral("received_at"), bounds.endUtc)
                                            .rows();
                // Assigned only after the query has succeeded; after an error the totals are still
                // zero and are replaced from the outbox below.
                totals = ReceptionSummary::rowTotals(summaryRows(rows));
                fromBackend = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            qCWarning(lcReceptionSummary).noquote()
                << QStringLiteral("[DeliveriesToday] Error querying facility receipts: ") + IntakeErrors::text(failure);
    }
    if (!fromBackend)
        totals = ReceptionSummary::pendingDayTotals(s.pendingOutboxEvents, now.date());
    if (read != m_dayTotalsReads)
        co_return totals.count;
    todayDeliveryCount = totals.count;
    todayNetWeightKg = totals.netWeightKg;
    todayBagCount = totals.bags;
    co_return totals.count;
}

QCoro::Task<> AppStateIntake::refreshBatches()
{
    AppState &s = intakeCore();
    // The phone is the key for the restore, so without a session nothing is requested.
    if (s.sessionPhone.isEmpty())
        co_return;
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
}
