// The dispatch history of the operator's facility and the full record of one waybill.
// Both read the dispatch tables directly and degrade: a part that cannot be read is left
// out, except the dispatch rows themselves.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/dispatch_history_merge.h"
#include "utils/awaited.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDispatch)

namespace {

// dispatch_id has to stay in this list: loadFacilityDispatchHistory collects it from the rows to
// find their batch, lot and grade lines.
const char *const kHistoryColumns = "dispatch_id, waybill_number, destination, truck_number, driver_name, driver_phone, "
                                    "seal_number, total_weight_kg, total_bags, dispatched_at, status, qr_token, "
                                    "origin_facility_id, dispatcher_phone";
// origin_facility_id is not just shown: loadFullDispatchWaybillDetails uses it to look up the name
// of the origin facility.
const char *const kWaybillColumns = "dispatch_id, waybill_number, origin_facility_id, destination_facility_id, "
                                    "destination, truck_number, driver_name, driver_phone, seal_number, "
                                    "total_weight_kg, total_bags, dispatched_at, qr_token";

SupabaseClient &historyClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not initialised."));
}

// A reply that is not a string, or holds only blanks, ends as empty text, which historyFacilityId
// treats as no id.
QString nonEmptyTextReply(const QJsonValue &reply)
{
    if (reply.isString())
        return reply.toString().trimmed();
    return {};
}

void logHistory(const QString &line)
{
    qCWarning(lcDispatch).noquote() << line;
}

} // namespace

// Asks two backend functions in turn and takes the first id that is not empty. A failure of either
// call is swallowed, so the caller sees empty text both when there is no facility and when the
// calls failed.
QCoro::Task<QString> AppStateDispatch::historyFacilityId()
{
    AppState &s = dispatchCore();
    QString id;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
        id = nonEmptyTextReply(reply);
    } catch (...) {
    }
    // The second call is made only when the first gave no id or failed.
    if (!id.isEmpty())
        co_return id;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("ensure_current_collection_hub_membership"));
        id = nonEmptyTextReply(reply);
    } catch (...) {
    }
    co_return id;
}

// The filter is taken by value, so the coroutine keeps its own copy while it waits for the
// backend. A filter with neither facility nor phone adds no condition, which is how the fallback
// of loadFacilityDispatchHistory asks for all rows it may read.
QCoro::Task<QList<QVariantMap>> AppStateDispatch::readDispatchRows(HistoryFilter filter)
{
    PostgrestQuery query = historyClient().from(QStringLiteral("coop_dispatches"));
    query.select(QLatin1String(kHistoryColumns));
    if (!filter.facilityId.isEmpty() && !filter.phone.isEmpty()) {
        // With facility F1 and phone 0700 the condition is origin_facility_id equal to F1 or
        // dispatcher_phone equal to 0700, so a row matching either one is returned. Commas
        // separate the conditions in this syntax, so the values are quoted to keep a comma inside
        // one from splitting it.
        const QString either = QStringLiteral("origin_facility_id.eq.") + PostgrestQuery::quoteListValue(filter.facilityId)
                               + QStringLiteral(",dispatcher_phone.eq.") + PostgrestQuery::quoteListValue(filter.phone);
        query.or_(either);
    } else if (!filter.facilityId.isEmpty()) {
        query.eq(QStringLiteral("origin_facility_id"), filter.facilityId);
    } else if (!filter.phone.isEmpty()) {
        query.eq(QStringLiteral("dispatcher_phone"), filter.phone);
    }
    // The place of rows without a dispatch time is stated because PostgreSQL puts nulls first in a
    // descending order by default.
    query.order(QStringLiteral("dispatched_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return JsonRows::objectMaps(rows);
}

// Reads the dispatch rows first, then the lines that belong to them, then the codes of the lots
// named by those lines, and lets DispatchHistoryMerge join everything. Each stage takes its ids
// from the one before, so the order cannot be changed. Only the dispatch rows are required; a
// later read that fails leaves its part empty.
QCoro::Task<QList<DispatchRecord>> AppStateDispatch::loadFacilityDispatchHistory()
{
    AppState &s = dispatchCore();
    // A history that cannot be read is not an empty one: the screen says why.
    if (!s.isSupabaseActive())
        throw StateError(QStringLiteral("The dispatch history is kept by the Kavendu backend, and this build has no "
                                        "connection to it."));
    if (!s.isOnline)
        throw StateError(QStringLiteral("You are offline. Connect to the internet to load the dispatch history."));

    HistoryFilter primary;
    primary.facilityId = co_await historyFacilityId();
    // The phone finds dispatches even when historyFacilityId gave no id. When both are empty, this
    // first read is already unfiltered.
    primary.phone = s.sessionPhone.trimmed();

    QList<QVariantMap> rows;
    // The failure is taken as a value because C++ does not allow co_await inside a catch block,
    // and the fallback below has to await a second read.
    const std::exception_ptr failure = co_await Awaited::failureOf(readDispatchRows(primary), rows);
    if (failure) {
        // The same columns without any filter: the backend decides which rows the operator reads.
        logHistory(QStringLiteral("[DispatchHistory] Direct filtered query failed: ") + DispatchErrorText::full(failure)
                   + QStringLiteral(", falling back to full select"));
        const std::exception_ptr fallbackFailure = co_await Awaited::failureOf(readDispatchRows(HistoryFilter()), rows);
        if (fallbackFailure) {
            logHistory(QStringLiteral("[DispatchHistory] Fallback select failed: ")
                       + DispatchErrorText::full(fallbackFailure));
            // The caller receives the failure of the second read; the first one is found only in
            // the log.
            std::rethrow_exception(fallbackFailure);
        }
    }
    // Without rows there are no ids to look up, so the reads below are skipped.
    if (rows.isEmpty())
        co_return QList<DispatchRecord>();

    const QStringList ids = DispatchHistoryMerge::distinctTexts(rows, QStringLiteral("dispatch_id"));
    const QString byDispatch = QStringLiteral("dispatch_id");
    DispatchHistoryMerge::HistoryLines lines;
    // Each of the three line tables has its own try block, so a failure in one leaves only that
    // list empty and the other two are still read.
    try {
        lines.batchLines = co_await selectWhereIn(QStringLiteral("coop_dispatch_batch_items"),
                                                  QStringLiteral("dispatch_id, batch_id"), byDispatch, ids);
    } catch (...) {
    }
    try {
        lines.lotLines = co_await selectWhereIn(QStringLiteral("coop_dispatch_aggregate_lot_items"),
                                                QStringLiteral("dispatch_id, aggregate_lot_id"), byDispatch, ids);
    } catch (...) {
    }
    try {
        lines.gradeLines = co_await selectWhereIn(QStringLiteral("processed_lot_dispatch_items"),
                                                  QStringLiteral("dispatch_id, processed_inventory_lot_id"), byDispatch,
                                                  ids);
    } catch (...) {
    }
    // The ids come from the grade lines just read. If that read failed the list is empty, and the
    // lookup of the grade lots is skipped as well.
    const QStringList gradeLotIds =
        DispatchHistoryMerge::distinctTexts(lines.gradeLines, QStringLiteral("processed_inventory_lot_id"));
    if (!gradeLotIds.isEmpty()) {
        try {
            const QList<QVariantMap> gradeLots = co_await selectWhereIn(
                QStringLiteral("processed_inventory_lots"),
                QStringLiteral("processed_inventory_lot_id, output_lot_code, produced_grade"),
                QStringLiteral("processed_inventory_lot_id"), gradeLotIds);
            lines.gradeLotsById = DispatchHistoryMerge::rowsByKey(gradeLots, QStringLiteral("processed_inventory_lot_id"));
        } catch (...) {
        }
    }
    // Same pattern for the aggregate lots: lines without a readable lot code still go into the
    // merge, only without an entry in lotCodesById.
    const QStringList lotIds = DispatchHistoryMerge::distinctTexts(lines.lotLines, QStringLiteral("aggregate_lot_id"));
    if (!lotIds.isEmpty()) {
        try {
            const QList<QVariantMap> lots =
                co_await selectWhereIn(QStringLiteral("aggregate_lots"), QStringLiteral("aggregate_lot_id, lot_code"),
                                       QStringLiteral("aggregate_lot_id"), lotIds);
            lines.lotCodesById = DispatchHistoryMerge::lotCodesFromRows(lots);
        } catch (...) {
        }
    }
    // rows is moved into the merge and must not be used afterwards; the ids needed for the lookups
    // were taken from it earlier.
    co_return DispatchHistoryMerge::mergeHistory(std::move(rows), lines);
}

// Reads the batch lines of one waybill, then the batches they name, and joins the two by batch_id.
// Errors are not caught here: loadFullDispatchWaybillDetails logs them and continues without batch
// items.
QCoro::Task<QList<WaybillLineItem>> AppStateDispatch::waybillBatchLines(QString dispatchId)
{
    QList<WaybillLineItem> items;
    const QJsonArray read = co_await historyClient()
                                .from(QStringLiteral("coop_dispatch_batch_items"))
                                .select(QStringLiteral("batch_id, loaded_weight_kg, bag_count"))
                                .eq(QStringLiteral("dispatch_id"), dispatchId)
                                .rows();
    const QList<QVariantMap> lines = JsonRows::objectMaps(read);
    if (lines.isEmpty())
        co_return items;
    const QList<QVariantMap> batches =
        co_await selectWhereIn(QStringLiteral("harvest_batches"), QStringLiteral("batch_id, commodity, grade"),
                               QStringLiteral("batch_id"),
                               DispatchHistoryMerge::distinctTexts(lines, QStringLiteral("batch_id")));
    const QHash<QString, QVariantMap> byId = DispatchHistoryMerge::rowsByKey(batches, QStringLiteral("batch_id"));
    // A batch that was not returned gives an empty map, and its line still becomes an item. With
    // lines for B1 and B2 and only B1 found, the waybill keeps two items, so the loaded weight of
    // B2 is not lost.
    for (const QVariantMap &line : lines)
        items.append(DispatchHistoryMerge::batchLineItem(line, byId.value(DispatchFields::text(line, QStringLiteral("batch_id")))));
    co_return items;
}

// Works like waybillBatchLines for aggregate lots, but also reports whether a line was released by
// a quality override, so both come from a single read of the lines.
QCoro::Task<AppStateDispatch::LotLinesResult> AppStateDispatch::waybillLotLines(QString dispatchId)
{
    LotLinesResult result;
    const QJsonArray read = co_await historyClient()
                                .from(QStringLiteral("coop_dispatch_aggregate_lot_items"))
                                .select(QStringLiteral("aggregate_lot_id, loaded_weight_kg, quality_override_released"))
                                .eq(QStringLiteral("dispatch_id"), dispatchId)
                                .rows();
    const QList<QVariantMap> lines = JsonRows::objectMaps(read);
    if (lines.isEmpty())
        co_return result;
    const QList<QVariantMap> lots = co_await selectWhereIn(
        QStringLiteral("aggregate_lots"), QStringLiteral("aggregate_lot_id, lot_code, commodity, target_grade, total_bags"),
        QStringLiteral("aggregate_lot_id"), DispatchHistoryMerge::distinctTexts(lines, QStringLiteral("aggregate_lot_id")));
    const QHash<QString, QVariantMap> byId = DispatchHistoryMerge::rowsByKey(lots, QStringLiteral("aggregate_lot_id"));
    for (const QVariantMap &line : lines) {
        result.items.append(DispatchHistoryMerge::lotLineItem(
            line, byId.value(DispatchFields::text(line, QStringLiteral("aggregate_lot_id")))));
        const QVariant released = line.value(QStringLiteral("quality_override_released"));
        // Only a real boolean counts, since QVariant would also convert a number or a text such as
        // "true". One released line marks the whole waybill, and later lines do not take the mark
        // back.
        if (released.metaType().id() == QMetaType::Bool && released.toBool())
            result.qualityOverrideReleased = true;
    }
    co_return result;
}

// Needs three reads in a row: the lines name the processed lots, and those name the aggregate lots
// they came from, which hold the commodity. A failure in any of them leaves the function as an
// exception, so no partial list is returned.
QCoro::Task<QList<WaybillLineItem>> AppStateDispatch::waybillGradeLines(QString dispatchId)
{
    QList<WaybillLineItem> items;
    const QJsonArray read = co_await historyClient()
                                .from(QStringLiteral("processed_lot_dispatch_items"))
                                .select(QStringLiteral("processed_inventory_lot_id, loaded_weight_kg, loaded_bag_count"))
                                .eq(QStringLiteral("dispatch_id"), dispatchId)
                                .rows();
    const QList<QVariantMap> lines = JsonRows::objectMaps(read);
    if (lines.isEmpty())
        co_return items;
    const QList<QVariantMap> gradeLots = co_await selectWhereIn(
        QStringLiteral("processed_inventory_lots"),
        QStringLiteral("processed_inventory_lot_id, output_lot_code, produced_grade, source_aggregate_lot_id"),
        QStringLiteral("processed_inventory_lot_id"),
        DispatchHistoryMerge::distinctTexts(lines, QStringLiteral("processed_inventory_lot_id")));
    const QHash<QString, QVariantMap> gradeById =
        DispatchHistoryMerge::rowsByKey(gradeLots, QStringLiteral("processed_inventory_lot_id"));
    const QStringList sourceIds = DispatchHistoryMerge::distinctTexts(gradeLots, QStringLiteral("source_aggregate_lot_id"));
    QHash<QString, QVariantMap> sourceById;
    // Processed lots without a source need no third read; their items are then built with an empty
    // source row.
    if (!sourceIds.isEmpty()) {
        const QList<QVariantMap> sources =
            co_await selectWhereIn(QStringLiteral("aggregate_lots"), QStringLiteral("aggregate_lot_id, commodity"),
                                   QStringLiteral("aggregate_lot_id"), sourceIds);
        sourceById = DispatchHistoryMerge::rowsByKey(sources, QStringLiteral("aggregate_lot_id"));
    }
    for (const QVariantMap &line : lines) {
        const QVariantMap gradeLot = gradeById.value(DispatchFields::text(line, QStringLiteral("processed_inventory_lot_id")));
        // The source is reached through the processed lot. If that lot was not found, gradeLot is
        // empty and names no source, yet the line is still added below.
        const QVariantMap source = sourceById.value(DispatchFields::text(gradeLot, QStringLiteral("source_aggregate_lot_id")));
        items.append(DispatchHistoryMerge::gradeLineItem(line, gradeLot, source));
    }
    co_return items;
}

// Builds one record from the dispatch row, the origin's name, the variance reason and the three
// kinds of lines. The dispatch row is required, and a missing one raises an error; the reads after
// it may fail without stopping the rest.
QCoro::Task<DispatchRecord> AppStateDispatch::loadFullDispatchWaybillDetails(QString dispatchId)
{
    AppState &s = dispatchCore();
    // This check stands before the first request, so a refused lookup sends nothing to the
    // backend.
    s.requireOnlineAggregator(QStringLiteral("Dispatch waybill lookup"));
    SupabaseClient &client = historyClient();
    const std::optional<QJsonObject> found = co_await client.from(QStringLiteral("coop_dispatches"))
                                                 .select(QLatin1String(kWaybillColumns))
                                                 .eq(QStringLiteral("dispatch_id"), dispatchId)
                                                 .limit(1)
                                                 .maybeSingle();
    if (!found)
        throw StateError(QStringLiteral("The dispatch manifest could not be loaded."));
    DispatchRecord result = found->toVariantMap();

    const QString originId = DispatchFields::text(result, QStringLiteral("origin_facility_id"));
    if (!originId.isEmpty()) {
        try {
            const std::optional<QJsonObject> origin = co_await client.from(QStringLiteral("trace_facilities"))
                                                          .select(QStringLiteral("facility_name"))
                                                          .eq(QStringLiteral("facility_id"), originId)
                                                          .limit(1)
                                                          .maybeSingle();
            if (origin) {
                const QVariantMap originRow = origin->toVariantMap();
                // An origin row without a name stores an explicit null. The key stays absent when
                // the dispatch has no origin id, the origin row was not found or the read failed,
                // so readers must handle both forms.
                QVariant name = QVariant::fromValue(nullptr);
                if (DispatchFields::present(originRow, QStringLiteral("facility_name")))
                    name = originRow.value(QStringLiteral("facility_name"));
                result.insert(QStringLiteral("origin_facility_name"), name);
            }
        } catch (...) {
        }
    }
    try {
        const std::optional<QJsonObject> confirmation = co_await client.from(QStringLiteral("dispatch_load_confirmations"))
                                                            .select(QStringLiteral("variance_reason"))
                                                            .eq(QStringLiteral("dispatch_id"), dispatchId)
                                                            .maybeSingle();
        if (confirmation) {
            const QVariantMap row = confirmation->toVariantMap();
            // Unlike the origin name, a missing reason adds no key at all.
            if (DispatchFields::present(row, QStringLiteral("variance_reason")))
                result.insert(QStringLiteral("variance_reason"), row.value(QStringLiteral("variance_reason")));
        }
    } catch (...) {
    }

    QList<WaybillLineItem> batchItems;
    // The three line reads run one after the other, and each failure is caught separately, so a
    // waybill can still show its lots when its batches cannot be read.
    const std::exception_ptr batchFailure = co_await Awaited::failureOf(waybillBatchLines(dispatchId), batchItems);
    if (batchFailure)
        logHistory(QStringLiteral("[DispatchWaybillDetails] Error loading batch items: ") + DispatchErrorText::full(batchFailure));

    LotLinesResult lotLines;
    const std::exception_ptr lotFailure = co_await Awaited::failureOf(waybillLotLines(dispatchId), lotLines);
    if (lotFailure) {
        // Resets the items and the override mark together, so the record does not carry a mark
        // without the lines it came from.
        lotLines = LotLinesResult();
        logHistory(QStringLiteral("[DispatchWaybillDetails] Error loading aggregate lot items: ")
                   + DispatchErrorText::full(lotFailure));
    }

    QList<WaybillLineItem> gradeItems;
    const std::exception_ptr gradeFailure = co_await Awaited::failureOf(waybillGradeLines(dispatchId), gradeItems);
    if (gradeFailure)
        logHistory(QStringLiteral("[DispatchWaybillDetails] Error loading processed lot items: ")
                   + DispatchErrorText::full(gradeFailure));

    // The order is fixed as batches, aggregate lots, then processed lots, each group in the order
    // its lines were read.
    QVariantList lineItems;
    for (const WaybillLineItem &item : batchItems)
        lineItems.append(item);
    for (const WaybillLineItem &item : lotLines.items)
        lineItems.append(item);
    for (const WaybillLineItem &item : gradeItems)
        lineItems.append(item);
    // The key is set even when nothing was read, so an empty list can mean either no lines or
    // failed reads; the log tells them apart.
    result.insert(QStringLiteral("line_items"), lineItems);
    result.insert(QStringLiteral("quality_override_released"), lotLines.qualityOverrideReleased);
    co_return result;
}
