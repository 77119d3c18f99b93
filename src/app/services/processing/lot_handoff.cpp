// Handing a lot from reception to the processing floor: issuing it, and the floor's
// acceptance or rejection.
#include "services/app_state.h"

#include "services/backend_reply.h"
#include "services/processing/processing_log.h"
#include "utils/awaited.h"

namespace {

// Keeps two cases apart: no value becomes JSON null, while a value made only of blanks becomes "".
QJsonValue handoffTrimmedOrNull(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return value->trimmed();
}

// The reason, the notes and the note path share one type, so swapped arguments would still
// compile. The order here is reason, then notes, as in the parameters of issueLotToProcessing.
QJsonObject handoffIssueParams(const QString &lotId, const std::optional<QString> &reason,
                               const std::optional<QString> &notes, const std::optional<QString> &notePath)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_lot"), lotId);
    params.insert(QStringLiteral("p_notes"), handoffTrimmedOrNull(notes));
    params.insert(QStringLiteral("p_manager_override_reason"), handoffTrimmedOrNull(reason));
    params.insert(QStringLiteral("p_handover_note_path"), handoffTrimmedOrNull(notePath));
    return params;
}

QJsonObject handoffAcceptParams(const QString &transferId, bool accept)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_transfer"), transferId);
    params.insert(QStringLiteral("p_accept"), accept);
    // acceptLotForProcessing takes no notes, yet the key is still sent, with an explicit null.
    params.insert(QStringLiteral("p_notes"), QJsonValue(QJsonValue::Null));
    return params;
}

QString handoffFlag(bool accept)
{
    return accept ? QStringLiteral("true") : QStringLiteral("false");
}

// Both steps run either way; the flag only sets which is called first. The counter step just
// starts a timer, so the refresh itself comes later in both orders.
void handoffAfterSuccess(AppState &s, bool alertsFirst)
{
    if (alertsFirst)
        s.invalidateRoleAlerts();
    s.scheduleProcessingHubCountsRefresh();
    if (!alertsFirst)
        s.invalidateRoleAlerts();
}

} // namespace

QCoro::Task<QVariantMap> AppStateProcessing::issueLotToProcessing(QString lotId,
                                                                  std::optional<QString> managerOverrideReason,
                                                                  std::optional<QString> notes,
                                                                  std::optional<QString> handoverNotePath)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Dispatch to processing"));
    const QJsonObject params = handoffIssueParams(lotId, managerOverrideReason, notes, handoverNotePath);
    QVariantMap reply;
    // The failure comes back as a value and the row lands in reply, so logging and rethrowing can
    // be ordinary code after the await. The last text is the message for a reply that is not a
    // usable row.
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(s, QStringLiteral("issue_lot_to_processing"), params,
                            QStringLiteral("The processing handoff service returned an invalid response.")),
        reply);
    if (failure) {
        ProcessingLog::failure(QStringLiteral("issueLotToProcessing"),
                          QStringLiteral("RPC issue_lot_to_processing failed for lot ") + lotId, failure);
        // The caller gets the original exception, and the steps after a success are skipped, so
        // counters and alerts stay as they were.
        std::rethrow_exception(failure);
    }
    handoffAfterSuccess(s, false);
    co_return reply;
}

// Acceptance and rejection share this path: the flag changes only p_accept and the log line. Note
// that accept comes first here but second in handoffAcceptParams.
QCoro::Task<QVariantMap> AppStateProcessing::acceptLotForProcessing(bool accept, QString transferId)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processing handoff acceptance"));
    const QJsonObject params = handoffAcceptParams(transferId, accept);
    QVariantMap reply;
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(s, QStringLiteral("accept_lot_for_processing"), params,
                            QStringLiteral("The processing acceptance service returned an invalid response.")),
        reply);
    if (failure) {
        ProcessingLog::failure(QStringLiteral("acceptLotForProcessing"),
                          QStringLiteral("RPC accept_lot_for_processing failed (accept=") + handoffFlag(accept)
                              + QStringLiteral(", transferId=") + transferId + QStringLiteral(")"),
                          failure);
        std::rethrow_exception(failure);
    }
    // A rejection the backend has carried out also counts as a success here, so it refreshes the
    // alerts and counters too.
    handoffAfterSuccess(s, true);
    co_return reply;
}
