// Receipts of mill dispatches, quarantine decisions, warehouse quality events and the
// dashboard's capability and manager checks.
#include "services/app_state.h"
#include "services/exporter/app_state_exporter.h"
#include "services/exporter/exporter_values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace {

// Gives an explicit JSON null for an unset value, so the parameter's key is still sent. An empty
// text is a value and stays "".
QJsonValue warehouseOptionalText(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*value);
}

} // namespace

QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterPendingDispatches()
{
    requireOnlineExporter(QStringLiteral("Warehouse receipt"));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_pending_dispatches"));
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The pending dispatch service"));
}

// Records what arrived for a dispatch, line by line, and returns the backend's receipt. Weights,
// bag counts and ids are passed on as given; only the notes are trimmed.
QCoro::Task<QVariantMap> AppStateExporter::receiveExporterDispatch(QString clientOperationId, QString dispatchId,
                                                                   QString notes,
                                                                   QList<ExporterReceivedLine> receivedLines,
                                                                   bool sealIntact)
{
    requireOnlineExporter(QStringLiteral("Warehouse receipt"));
    QJsonArray lines;
    // Builds one object per received line in the caller's order; with no lines the backend gets an
    // empty array, not a missing parameter.
    for (const ExporterReceivedLine &line : receivedLines) {
        QJsonObject item;
        item.insert(QStringLiteral("processed_inventory_lot_id"), line.processedInventoryLotId);
        item.insert(QStringLiteral("received_weight_kg"), line.receivedWeightKg);
        item.insert(QStringLiteral("received_bag_count"), line.receivedBagCount);
        lines.append(item);
    }
    QJsonObject params;
    params.insert(QStringLiteral("p_dispatch_id"), dispatchId);
    params.insert(QStringLiteral("p_received_lines"), lines);
    params.insert(QStringLiteral("p_seal_intact"), sealIntact);
    params.insert(QStringLiteral("p_notes"), notes.trimmed());
    // The operation id is the caller's and is not created here, so a retry carries the same id
    // only if the caller passes it again.
    params.insert(QStringLiteral("p_client_operation_id"), clientOperationId);
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("receive_exporter_dispatch"), params);
    QVariantMap result = AppState::rpcMap(reply, QStringLiteral("The warehouse receipt service returned invalid data."));
    // Reached only when the call has returned and rpcMap has accepted the reply; an exception
    // before this leaves the alerts as they were.
    invalidateExporterRoleAlerts();
    co_return result;
}

QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterQuarantinedReceipts()
{
    requireOnlineExporter(QStringLiteral("Quarantine review"));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_quarantined_receipts"));
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The quarantine review service"));
}

// Settles one quarantined receipt and returns the backend's record of it. The decision has just
// two outcomes, chosen by `release`.
QCoro::Task<QVariantMap> AppStateExporter::resolveExporterQuarantine(QString receiptId, bool release, QString resolution)
{
    requireOnlineExporter(QStringLiteral("Quarantine review"));
    QJsonObject params;
    params.insert(QStringLiteral("p_receipt"), receiptId);
    // The backend gets a word, not the flag: true sends "release" and false sends "return".
    // Swapping the two branches would reverse the decision without any error on this side.
    if (release)
        params.insert(QStringLiteral("p_decision"), QStringLiteral("release"));
    else
        params.insert(QStringLiteral("p_decision"), QStringLiteral("return"));
    params.insert(QStringLiteral("p_resolution"), resolution.trimmed());
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("resolve_exporter_quarantine"), params);
    QVariantMap result = AppState::rpcMap(reply, QStringLiteral("The quarantine review service returned invalid data."));
    invalidateExporterRoleAlerts();
    co_return result;
}

// The event can refer to an inventory lot, a staging lot or a consignment. Each unset id goes out
// as null, and nothing here requires that one is set or that only one is.
QCoro::Task<QVariantMap> AppStateExporter::recordExporterQualityEvent(std::optional<QString> consignmentId,
                                                                      QString eventType,
                                                                      std::optional<QString> inventoryLotId,
                                                                      std::optional<QString> notes,
                                                                      std::optional<QString> stagingLotId)
{
    requireOnlineExporter(QStringLiteral("Quality event"));
    // Keeps unset notes apart from blank ones: unset goes out as null, while "  " is trimmed and
    // goes out as an empty text.
    std::optional<QString> trimmedNotes;
    if (notes)
        trimmedNotes = notes->trimmed();
    QJsonObject params;
    params.insert(QStringLiteral("p_event_type"), eventType);
    params.insert(QStringLiteral("p_inventory_lot"), warehouseOptionalText(inventoryLotId));
    params.insert(QStringLiteral("p_staging_lot"), warehouseOptionalText(stagingLotId));
    params.insert(QStringLiteral("p_consignment"), warehouseOptionalText(consignmentId));
    params.insert(QStringLiteral("p_notes"), warehouseOptionalText(trimmedNotes));
    // The client attaches no file to a quality event.
    params.insert(QStringLiteral("p_attachment_sha256"), QJsonValue(QJsonValue::Null));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("record_exporter_quality_event"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The quality event service returned invalid data."));
}

// Takes the same three optional ids as recordExporterQualityEvent and sends the unset ones as
// null, so the parameter set has the same keys on each call.
QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterQualityEvents(std::optional<QString> consignmentId,
                                                                            std::optional<QString> inventoryLotId,
                                                                            std::optional<QString> stagingLotId)
{
    requireOnlineExporter(QStringLiteral("QC history"));
    QJsonObject params;
    params.insert(QStringLiteral("p_inventory_lot"), warehouseOptionalText(inventoryLotId));
    params.insert(QStringLiteral("p_staging_lot"), warehouseOptionalText(stagingLotId));
    params.insert(QStringLiteral("p_consignment"), warehouseOptionalText(consignmentId));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_quality_events"), params);
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The quality history service"));
}

QCoro::Task<QVariantMap> AppStateExporter::loadExporterWarehouseCapabilities()
{
    requireOnlineExporter(QStringLiteral("Export warehouse capabilities"));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("get_exporter_warehouse_capabilities"));
    co_return AppState::rpcMap(reply, QStringLiteral("The export warehouse capability service returned invalid data."));
}

// Answers whether the user holds the manager role in at least one export warehouse. Unlike the
// other methods here it does not start with requireOnlineExporter, and a failed load counts as no.
QCoro::Task<bool> AppStateExporter::isExporterOrganizationManager()
{
    AppState &state = exporterCore();
    QList<QVariantMap> facilities;
    try {
        // Any error while loading the facilities ends in false, so a caller cannot tell a failed
        // check from a user who is not a manager.
        facilities = co_await state.loadMyFacilities();
    } catch (...) {
        co_return false;
    }
    for (const QVariantMap &row : facilities) {
        // Roles count only in an export warehouse; the manager role listed under another facility
        // type is passed over.
        if (ExporterValues::plainText(row.value(QStringLiteral("facility_type"))) != QLatin1String("export_warehouse"))
            continue;
        const QVariant roles = row.value(QStringLiteral("member_roles"));
        // Both list types are accepted. A missing key or a single bare text is not a list, so that
        // facility is skipped even if the text names the role.
        if (roles.typeId() != QMetaType::QVariantList && roles.typeId() != QMetaType::QStringList)
            continue;
        for (const QVariant &role : roles.toList()) {
            // One match settles the answer, so the remaining roles and facilities are not looked
            // at. The comparison is exact, including case.
            if (ExporterValues::plainText(role) == QLatin1String("exporter_organization_manager"))
                co_return true;
        }
    }
    co_return false;
}
