// The lots on the processing floor with the stage progress of those in work, one lot's
// progress, and the queue of transfers handed over from reception.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_log.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

#include <memory>
#include <vector>

// What the progress workers share: the lots (filled in place), the indexes still to load
// and the next one to take. Named outside an anonymous namespace: it lives in coroutine
// frames.
namespace ProcessingLotsWork {
struct Progress {
    QList<QVariantMap> lots;
    QList<qsizetype> pending;
    qsizetype next = 0;
};
} // namespace ProcessingLotsWork

namespace {

using LotsProgressWork = ProcessingLotsWork::Progress;

QVariantList lotsFloorStates()
{
    QVariantList states;
    states << QStringLiteral("pending_processing_acceptance") << QStringLiteral("processing_wip")
           << QStringLiteral("parchment_ready_for_dispatch") << QStringLiteral("awaiting_quality_release")
           << QStringLiteral("held");
    return states;
}

QString lotsText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

QJsonObject lotsParams(const char *key, const QJsonValue &value)
{
    QJsonObject params;
    params.insert(QLatin1String(key), value);
    return params;
}

// The lot with its progress: processing_progress, and total_weight_kg its own or, where it
// has none, the progress's accepted input weight (which may be absent as well).
QVariantMap lotsWithProgress(QVariantMap lot, const QVariantMap &progress)
{
    const QVariant own = lot.value(QStringLiteral("total_weight_kg"));
    lot.insert(QStringLiteral("processing_progress"), progress);
    if (!own.isValid() || own.isNull())
        lot.insert(QStringLiteral("total_weight_kg"), progress.value(QStringLiteral("accepted_input_weight_kg")));
    return lot;
}

// One of the workers: takes the next lot in work, loads its progress, and goes on until
// none is left. A lot whose progress cannot be read stays as it came.
QCoro::Task<> lotsProgressWorker(AppState *s, std::shared_ptr<LotsProgressWork> work)
{
    while (work->next < work->pending.size()) {
        const qsizetype at = work->pending.at(work->next);
        ++work->next;
        const QString lotId = lotsText(work->lots.at(at).value(QStringLiteral("aggregate_lot_id")));
        std::exception_ptr failure;
        QVariantMap progress;
        try {
            progress = co_await s->loadPrimaryProcessingLotProgress(lotId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            ProcessingLog::warn(QStringLiteral("Unable to load processing progress for a lot: ")
                                + DispatchErrorText::full(failure));
            continue;
        }
        work->lots[at] = lotsWithProgress(work->lots.at(at), progress);
    }
}

} // namespace

QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadProcessingLots()
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processing workbench"));
    // No facility filter and no limit: the backend decides which lots the reader sees.
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("aggregate_lots"));
    query.select(QStringLiteral("*"))
        .in(QStringLiteral("processing_state"), lotsFloorStates())
        .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray table = co_await query.rows();

    auto work = std::make_shared<LotsProgressWork>();
    work->lots = JsonRows::objectMaps(table);
    for (qsizetype i = 0; i < work->lots.size(); ++i) {
        if (lotsText(work->lots.at(i).value(QStringLiteral("processing_state"))) == QLatin1String("processing_wip"))
            work->pending.append(i);
    }
    // Every progress call starts at once and all are awaited. Each worker fills its lot in
    // place, so the order stays.
    std::vector<QCoro::Task<>> workers;
    const qsizetype count = work->pending.size();
    for (qsizetype w = 0; w < count; ++w)
        workers.push_back(lotsProgressWorker(&s, work));
    for (QCoro::Task<> &worker : workers)
        co_await std::move(worker);

    QList<QVariantMap> lots = std::move(work->lots);
    if (s.isPrimaryDryMillFacility()) {
        lots.removeIf([](const QVariantMap &lot) {
            return lotsText(lot.value(QStringLiteral("product_form"))) != QLatin1String("dry_parchment");
        });
    }
    co_return lots;
}

QCoro::Task<QVariantMap> AppStateProcessing::loadPrimaryProcessingLotProgress(QString lotId)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processing progress"));
    const QJsonObject params = lotsParams("p_lot", lotId);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("get_primary_processing_lot_progress"), params);
    if (!reply.isObject())
        throw StateError(QStringLiteral("The processing progress service returned invalid data."));
    co_return reply.toObject().toVariantMap();
}

QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadIncomingProcessingTransfers()
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processing incoming queue"));
    const QJsonObject params = lotsParams("p_limit", kQueueLimit);
    std::optional<QList<QVariantMap>> scoped;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_scoped_issued_processing_transfers"), params);
        scoped = JsonRows::strictObjectMaps(reply);
    } catch (...) {
        scoped.reset();
    }
    if (scoped)
        co_return *scoped;

    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("internal_lot_transfers"));
    query.select(QStringLiteral("*, aggregate_lots(*)"))
        .eq(QStringLiteral("status"), QStringLiteral("issued"))
        .order(QStringLiteral("issued_at"), false, PostgrestQuery::Nulls::last)
        .limit(kQueueLimit);
    const QJsonArray table = co_await query.rows();
    co_return JsonRows::objectMaps(table);
}
