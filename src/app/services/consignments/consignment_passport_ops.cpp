// The public product passport of a delivered consignment.
#include "services/app_state.h"
#include "services/consignments/app_state_consignments.h"

#include <QtCore/QJsonObject>

// The online check comes before the RPC, so no request is sent when it throws. Failures go
// straight to the caller; nothing is logged in this method.
QCoro::Task<QVariantMap> AppStateConsignments::ensureExporterConsignmentPublicPassport(QString consignmentId)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Public product passport"));
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("ensure_exporter_consignment_public_passport"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The public passport service returned invalid data."));
}
