// Writes of the processing floor: completing a stage, correcting a stage's measured
// output, and the final quality release that turns a lot into grade output lots.
#include "services/app_state.h"

#include "services/backend_reply.h"
#include "services/processing/processing_log.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

namespace {

QJsonObject floorStageParams(const QString &lotId, const QString &basis, const QString &notes,
                             const std::optional<double> &outputKg)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_lot"), lotId);
    // An absent weight is sent as an explicit null, which keeps "not given" apart from a weight of
    // 0.
    params.insert(QStringLiteral("p_output_weight_kg"), outputKg ? QJsonValue(*outputKg) : QJsonValue(QJsonValue::Null));
    params.insert(QStringLiteral("p_notes"), notes.trimmed());
    params.insert(QStringLiteral("p_measurement_basis"), basis);
    return params;
}

QJsonObject floorCorrectionParams(const QString &runId, const QString &reason, double correctedOutputKg)
{
    // The corrected weight is a plain number here: a correction without a value cannot be
    // expressed, unlike the optional output of a stage.
    QJsonObject params;
    params.insert(QStringLiteral("p_run"), runId);
    params.insert(QStringLiteral("p_corrected_output"), correctedOutputKg);
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    return params;
}

QJsonObject floorReleaseParams(const QString &lotId, const QString &notes, const QVariantList &outputs,
                               double moisturePercent, double rejectedKg)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_lot"), lotId);
    params.insert(QStringLiteral("p_moisture_percent"), moisturePercent);
    // The conversion keeps the order of the lines, and a null bag_count becomes a JSON null.
    params.insert(QStringLiteral("p_outputs"), QJsonArray::fromVariantList(outputs));
    params.insert(QStringLiteral("p_rejected_coffee_kg"), rejectedKg);
    params.insert(QStringLiteral("p_notes"), notes.trimmed());
    return params;
}

// The grade output lots of a release reply: a null reply holds none, items that are not
// maps are dropped, anything other than a list is refused.
QList<QVariantMap> floorReleaseRows(const QJsonValue &reply)
{
    // Has to come before the list test, because a null reply is not an array either and would be
    // refused there.
    if (reply.isNull() || reply.isUndefined())
        return {};
    if (!reply.isArray())
        throw StateError(QStringLiteral("The final quality service returned an invalid response."));
    return AppState::jsonListOfMaps(reply);
}

// Called only once a stage completion or a release has succeeded, as both leave the hub counts and
// role alerts out of date.
void floorAfterWrite(AppState &s)
{
    s.scheduleProcessingHubCountsRefresh();
    s.invalidateRoleAlerts();
}

QString floorWeightText(const std::optional<double> &kg)
{
    // For log lines only: the default format keeps six significant digits, so 1234.567 reads
    // "1234.57". The request carries the unrounded number.
    return kg ? QString::number(*kg) : QStringLiteral("none");
}

} // namespace

// The parameters are taken by value because the coroutine can be suspended after the caller's own
// objects are gone; references could dangle by the time the failure is logged.
QCoro::Task<QVariantMap> AppStateProcessing::completePrimaryProcessingStage(QString lotId, QString basis, QString notes,
                                                                            std::optional<double> outputKg)
{
    AppState &s = processingCore();
    // Stands ahead of the request, so a refusal thrown here leaves the backend untouched and
    // writes no failure entry.
    s.requireOnlineAggregator(QStringLiteral("Primary processing"));
    const QJsonObject params = floorStageParams(lotId, basis, notes, outputKg);
    QVariantMap reply;
    // The failure comes back as a value instead of being thrown, so it can be logged with its
    // context first. The reply is used only when there is none.
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(s, QStringLiteral("complete_primary_processing_stage"), params,
                            QStringLiteral("The processing stage service returned an invalid response.")),
        reply);
    if (failure) {
        ProcessingLog::failure(QStringLiteral("completePrimaryProcessingStage"),
                               QStringLiteral("RPC complete_primary_processing_stage failed (lot=") + lotId
                                   + QStringLiteral(", basis=") + basis + QStringLiteral(", output=")
                                   + floorWeightText(outputKg) + QStringLiteral(")"),
                               failure);
        // Passes on the original exception with its type intact, and leaves before the counts and
        // alerts are refreshed.
        std::rethrow_exception(failure);
    }
    floorAfterWrite(s);
    co_return reply;
}

QCoro::Task<QVariantMap> AppStateProcessing::correctPrimaryProcessingMeasurement(QString runId, QString reason,
                                                                                 double correctedOutputKg)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processing measurement correction"));
    const QJsonObject params = floorCorrectionParams(runId, reason, correctedOutputKg);
    // There is no catch around this call: an exception from it, or from reading the reply below,
    // goes to the caller unchanged.
    const QJsonValue result = co_await s.backendRpc(QStringLiteral("correct_primary_processing_measurement"), params);
    co_return AppState::rpcMap(result, QStringLiteral("The correction service returned invalid data."));
}

// Sends the lines as given and checks none of them, so the form's rules must have been applied
// before. The returned lots keep the order of the reply, which matters to callers that pair them
// with the sent lines by position.
QCoro::Task<QList<QVariantMap>> AppStateProcessing::completeFinalQualityAndRelease(QString lotId, QString notes,
                                                                                   QVariantList outputs,
                                                                                   double moisturePercent,
                                                                                   double rejectedKg)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Final quality and release"));
    const QJsonObject params = floorReleaseParams(lotId, notes, outputs, moisturePercent, rejectedKg);
    // Both are declared outside the try block because they are needed after it: the failure for
    // the log, the rows for the result.
    std::exception_ptr failure;
    QList<QVariantMap> rows;
    try {
        const QJsonValue result = co_await s.backendRpc(QStringLiteral("complete_final_quality_and_release"), params);
        // Read inside the try block, so a reply that is not a list is logged and rethrown just
        // like a failed call.
        rows = floorReleaseRows(result);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ProcessingLog::failure(QStringLiteral("completeFinalQualityAndRelease"),
                               QStringLiteral("RPC complete_final_quality_and_release failed (lot=") + lotId
                                   + QStringLiteral(", lines=") + QString::number(outputs.size())
                                   + QStringLiteral(")"),
                               failure);
        std::rethrow_exception(failure);
    }
    // Reached for a null reply too: it gives an empty list but counts as a completed release.
    floorAfterWrite(s);
    co_return rows;
}
