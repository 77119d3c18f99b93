/*
 * Sends the DDS calls of one consignment to the backend: reading its lineage, reading the stored
 * snapshot, generating and approving. Each of these methods names its RPC and hands it to
 * ddsRequest, which checks for an online exporter, awaits the reply and turns it into a map.
 * Whether an invalidMessage is given decides how the reply is read. A failed RPC is logged in
 * ddsRequest and rethrown, so the calling methods need no handling of their own.
 */
#include "services/app_state.h"
#include "services/consignments/app_state_consignments.h"
#include "services/exporter/exporter_errors.h"
#include "utils/state_error.h"

#include <QtCore/QJsonObject>

// The texts are taken by value because they are read again after the co_await, when a caller's
// temporaries may be gone. The online check stands outside the try, so its exception reaches the
// caller without the RPC log entry.
QCoro::Task<std::optional<QVariantMap>> AppStateConsignments::ddsRequest(QString operation, QString rpc,
                                                                         QString consignmentId,
                                                                         QString invalidMessage)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("DDS evidence"));
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    std::exception_ptr failure;
    std::optional<QVariantMap> result;
    try {
        const QJsonValue reply = co_await state.backendRpc(rpc, params);
        // Without an invalidMessage a null reply is a valid answer and leaves the result empty. An
        // object becomes the map; anything else, such as an array or a number, throws.
        if (!invalidMessage.isEmpty())
            result = AppState::rpcMap(reply, invalidMessage);
        else if (reply.isObject())
            result = reply.toObject().toVariantMap();
        else if (!reply.isNull())
            throw StateError(QStringLiteral("The DDS snapshot service returned invalid data."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ExporterErrors::logFailure(operation,
                                   QStringLiteral("RPC ") + rpc + QStringLiteral(" failed (consignmentId=")
                                       + consignmentId + QLatin1Char(')'),
                                   failure, operation);
        std::rethrow_exception(failure);
    }
    co_return result;
}

QCoro::Task<ConsignmentLineage> AppStateConsignments::loadExporterConsignmentLineage(QString consignmentId)
{
    const std::optional<QVariantMap> lineage =
        co_await ddsRequest(QStringLiteral("loadExporterConsignmentLineage"),
                            QStringLiteral("get_exporter_consignment_lineage"), consignmentId,
                            QStringLiteral("The lineage service returned invalid data."));
    co_return lineage.value_or(QVariantMap());
}

// The empty message selects the reading in which a null reply gives nullopt, so a caller can tell
// "no snapshot" from a failed call, which throws.
QCoro::Task<std::optional<DdsSnapshot>> AppStateConsignments::loadExporterConsignmentDdsSnapshot(QString consignmentId)
{
    co_return co_await ddsRequest(QStringLiteral("loadExporterConsignmentDdsSnapshot"),
                                  QStringLiteral("get_exporter_consignment_dds_snapshot"), consignmentId, QString());
}

QCoro::Task<QVariantMap> AppStateConsignments::generateExporterConsignmentDds(QString consignmentId)
{
    const std::optional<QVariantMap> result =
        co_await ddsRequest(QStringLiteral("generateExporterConsignmentDds"),
                            QStringLiteral("generate_exporter_consignment_dds"), consignmentId,
                            QStringLiteral("DDS generation failed."));
    co_return result.value_or(QVariantMap());
}

QCoro::Task<QVariantMap> AppStateConsignments::approveExporterConsignmentDds(QString consignmentId)
{
    const std::optional<QVariantMap> result =
        co_await ddsRequest(QStringLiteral("approveExporterConsignmentDds"),
                            QStringLiteral("approve_exporter_consignment_dds"), consignmentId,
                            QStringLiteral("DDS approval failed."));
    co_return result.value_or(QVariantMap());
}
