/*
 * Loads the exporter's consignments and provides the step from this class to the AppState.
 */
#include "services/app_state.h"
#include "services/consignments/app_state_consignments.h"
#include "services/exporter/exporter_values.h"

#include <QtCore/QJsonObject>

// The cast is not checked at run time, so the object must be part of an AppState.
AppState &AppStateConsignments::consignmentsCore()
{
    return static_cast<AppState &>(*this);
}

QCoro::Task<QList<ConsignmentRecord>> AppStateConsignments::loadExporterConsignments()
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Exporter consignments"));
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_consignments"));
    // A lone object is accepted as a list of one.
    if (reply.isObject()) {
        QList<ConsignmentRecord> single;
        single.append(reply.toObject().toVariantMap());
        co_return single;
    }
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The consignment list service"));
}
