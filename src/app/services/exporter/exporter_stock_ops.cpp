// Export inventory, its FIFO split, staging lots and blends.
#include "services/app_state.h"
#include "services/exporter/app_state_exporter.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// The text form of a procedure's reply, as a log or a caller would read it.
QString stockReplyText(const QJsonValue &reply)
{
    // QJsonDocument holds only an object or an array at its top level, so these two are serialised
    // here and scalars take another way below. The compact form keeps the text on one line.
    if (reply.isObject())
        return QString::fromUtf8(QJsonDocument(reply.toObject()).toJson(QJsonDocument::Compact));
    if (reply.isArray())
        return QString::fromUtf8(QJsonDocument(reply.toArray()).toJson(QJsonDocument::Compact));
    // Must come before the last return, since plainText gives an empty string for null and the
    // caller could not tell it from an empty text.
    if (reply.isNull() || reply.isUndefined())
        return QStringLiteral("null");
    // A bare string comes back without JSON quotes, and a boolean as "true" or "false".
    return ExporterValues::plainText(reply.toVariant());
}

} // namespace

QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterInventory()
{
    requireOnlineExporter(QStringLiteral("Exporter inventory"));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_inventory"));
    // A reply that is not a list gives no rows, while a list with an element that is not a record
    // throws with this name at the start of the message.
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The exporter inventory service"));
}

// The backend does the split; the client passes on the lot, weight and bag count without checking
// their ranges. Whatever shape the reply has, the caller receives it as text. A failure is logged
// with the inputs and then rethrown, so the caller still has to handle it.
QCoro::Task<QString> AppStateExporter::splitExporterInventoryLot(QString inventoryLotId, double splitWeightKg,
                                                                 qint64 splitBags)
{
    requireOnlineExporter(QStringLiteral("Split inventory"));
    QJsonObject params;
    params.insert(QStringLiteral("p_inventory_lot"), inventoryLotId);
    params.insert(QStringLiteral("p_split_weight_kg"), splitWeightKg);
    params.insert(QStringLiteral("p_split_bags"), splitBags);
    AppState &state = exporterCore();
    std::exception_ptr failure;
    // Declared outside the try block so that the value is still there for the return after the
    // failure check.
    QString text;
    try {
        const QJsonValue reply = co_await state.backendRpc(QStringLiteral("split_exporter_inventory_lot_fifo"), params);
        text = stockReplyText(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The weight is written through realText, so a split of 120 kg is logged as
        // "splitWeightKg=120.0" and the bags as a plain integer.
        ExporterErrors::logFailure(QStringLiteral("splitExporterInventoryLot"),
                                   QStringLiteral("RPC split_exporter_inventory_lot_fifo failed (inventoryLotId=")
                                       + inventoryLotId + QStringLiteral(", splitWeightKg=")
                                       + ExporterValues::realText(splitWeightKg) + QStringLiteral(", splitBags=")
                                       + QString::number(splitBags) + QLatin1Char(')'),
                                   failure, QStringLiteral("splitExporterInventoryLot"));
        std::rethrow_exception(failure);
    }
    co_return text;
}

QCoro::Task<QList<QVariantMap>> AppStateExporter::loadExporterStagingLots()
{
    requireOnlineExporter(QStringLiteral("Staging lots"));
    AppState &state = exporterCore();
    const QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_staging_lots"));
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The staging lot service"));
}

// Joins several inventory lots into one through the backend and returns the created record. The
// source ids go out in the order given, without a check for duplicates or an empty list here.
QCoro::Task<QVariantMap> AppStateExporter::blendExporterInventoryLots(QString reason, QStringList sourceInventoryIds,
                                                                      QString storageLocation)
{
    requireOnlineExporter(QStringLiteral("Blend inventory"));
    // Trimmed once and kept, because both the request and the failure log use it; the log then
    // shows exactly what was sent.
    const QString storage = storageLocation.trimmed();
    QJsonObject params;
    params.insert(QStringLiteral("p_source_inventory_ids"), QJsonArray::fromStringList(sourceInventoryIds));
    params.insert(QStringLiteral("p_storage"), storage);
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    // An empty list goes out on every call, as the method takes no evidence from its caller.
    params.insert(QStringLiteral("p_evidence"), QJsonArray());
    AppState &state = exporterCore();
    std::exception_ptr failure;
    QVariantMap created;
    try {
        const QJsonValue reply = co_await state.backendRpc(QStringLiteral("blend_exporter_inventory_lots"), params);
        // The service may answer with a list of rows or with a bare record. The emptiness test
        // must come before first(), which needs a non-empty array. Only the first row is used; an
        // empty list, or one whose first element is not a record, goes on to rpcMap with the whole
        // reply.
        const bool firstRowIsMap = reply.isArray() && !reply.toArray().isEmpty() && reply.toArray().first().isObject();
        if (firstRowIsMap)
            created = reply.toArray().first().toObject().toVariantMap();
        else
            created = AppState::rpcMap(reply, QStringLiteral("The blend service returned an invalid response."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Logs how many source lots were given, not their ids.
        ExporterErrors::logFailure(QStringLiteral("blendExporterInventoryLots"),
                                   QStringLiteral("RPC blend_exporter_inventory_lots failed (sourceCount=")
                                       + QString::number(sourceInventoryIds.size()) + QStringLiteral(", storage=")
                                       + storage + QLatin1Char(')'),
                                   failure, QStringLiteral("blendExporterInventoryLots"));
        // Raises the original exception again, so logging does not change what the caller catches.
        std::rethrow_exception(failure);
    }
    co_return created;
}
