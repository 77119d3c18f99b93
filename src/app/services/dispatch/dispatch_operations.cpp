// Creating dispatches, recording their receipt at the destination and looking a dispatch
// up for its receipt.
#include "services/app_state.h"

#include "services/dispatch/dispatch_params.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcDispatch, "kavendu.dispatch")

AppState &AppStateDispatch::dispatchCore()
{
    // The cast is not checked at run time, so it holds only while this object is the base part of
    // an AppState.
    return static_cast<AppState &>(*this);
}

const AppState &AppStateDispatch::dispatchCore() const
{
    return static_cast<const AppState &>(*this);
}

namespace {

void logMixedDispatchFailure(const std::exception_ptr &error, const QJsonObject &params)
{
    // The block goes out as one log message; noquote keeps its line breaks from being escaped.
    qCWarning(lcDispatch).noquote() << DispatchParams::mixedDispatchErrorBlock(error, params).join(QLatin1Char('\n'));
    // No stack trace is kept with a C++ exception; the label marks where it was rethrown.
    qCWarning(lcDispatch).noquote() << QStringLiteral("[AppState.createConfirmedMixedDispatch] rethrown to the caller");
}

} // namespace

// The request is taken by value, as are the arguments of the other coroutines here, so that it
// lives in the coroutine frame and stays valid after a suspension.
QCoro::Task<DispatchRecord> AppStateDispatch::createConfirmedMixedDispatch(MixedDispatchRequest request)
{
    AppState &s = dispatchCore();
    // This check and the building of the parameters stand before the try, so an exception from
    // either reaches the caller without the failure log.
    s.requireOnlineAggregator(QStringLiteral("Mixed batch and lot dispatch"));
    const QJsonObject params = DispatchParams::mixedDispatch(request);
    std::exception_ptr failure;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("create_confirmed_mixed_dispatch"), params);
        // The local data is restored before the reply is checked. An exception from the restore or
        // from rpcMap also lands in the catch, although the create call has already returned, so a
        // failure seen by the caller does not prove that no dispatch was created.
        co_await s.restoreUserDataFromCloud(s.sessionPhone);
        co_return AppState::rpcMap(reply, QStringLiteral("The mixed dispatch service returned an invalid response."));
    } catch (...) {
        // Keeping the exception pointer lets the failure be logged with its parameters and then
        // rethrown with its original type.
        failure = std::current_exception();
    }
    logMixedDispatchFailure(failure, params);
    std::rethrow_exception(failure);
}

QCoro::Task<DispatchRecord> AppStateDispatch::createProcessedGradeDispatch(GradeDispatchRequest request)
{
    AppState &s = dispatchCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Grade-output dispatch"));
    const QJsonObject params = DispatchParams::gradeDispatch(request);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("create_processed_grade_dispatch"), params);
    // The reply is converted first, so if rpcMap throws, neither the hub counts nor the role
    // alerts are refreshed.
    DispatchRecord result = AppState::rpcMap(reply, QStringLiteral("The grade dispatch service returned invalid data."));
    // Unlike the mixed dispatch, this path awaits no cloud restore; it asks for new hub counts and
    // drops the role alerts.
    s.scheduleProcessingHubCountsRefresh();
    s.invalidateRoleAlerts();
    co_return result;
}

QCoro::Task<QVariantMap> AppStateDispatch::receiveDispatchAtDestination(QString dispatchId, double receivedWeightKg,
                                                                        QString sealCondition, QString notes,
                                                                        QStringList evidence)
{
    AppState &s = dispatchCore();
    s.requireOnlineAggregator(QStringLiteral("Destination receipt"));
    const QJsonObject params =
        DispatchParams::destinationReceipt(dispatchId, receivedWeightKg, sealCondition, notes, evidence);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("receive_dispatch_with_reconciliation"), params);
    // As in the mixed dispatch, the restore is finished before the reply is converted, so the
    // caller resumes with it done.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    co_return AppState::rpcMap(reply, QStringLiteral("The receipt service returned an invalid response."));
}

QCoro::Task<std::optional<DispatchRecord>> AppStateDispatch::lookupDispatchForDestinationReceipt(QString reference)
{
    AppState &s = dispatchCore();
    const QString trimmed = reference.trimmed();
    // With the backend inactive, the app offline or a blank reference, the caller gets an empty
    // result and no backend call is made; this lookup does not use the require checks of the
    // methods above.
    if (!s.isSupabaseActive() || !s.isOnline || trimmed.isEmpty())
        co_return std::nullopt;
    QJsonObject params;
    params.insert(QStringLiteral("p_reference"), trimmed);
    // An exception from the call is not caught here, so a failed lookup stays distinct from the
    // empty result above.
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("lookup_dispatch_for_destination"), params);
    co_return DispatchParams::firstMapOf(reply);
}
