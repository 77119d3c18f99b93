/*
 * Collects the stock that a draft consignment can reserve and sends drafts to the backend.
 * Inventory lines and staging lots are brought to one set of field names, and one test on the
 * staging id decides which kind a line is, both for its key and for its reservation row. Creating
 * and updating share sendDraftConsignment, which builds the parameters, awaits the reply and logs
 * a failure before rethrowing it. The two differ in the RPC and in whether a consignment id goes
 * along.
 */
#include "services/app_state.h"
#include "services/backend_reply.h"
#include "services/consignments/app_state_consignments.h"
#include "services/consignments/consignment_draft.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "utils/awaited.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

// An id that is absent, null, empty or the text "null" does not count as a staging lot. The null
// that exporterAllocationLine writes for the unused id therefore reads back as "no staging lot",
// and the line is taken as inventory.
bool draftNamesStagingLot(const QVariantMap &line)
{
    const QVariant id = line.value(QStringLiteral("exporter_staging_lot_id"));
    if (!id.isValid() || id.isNull())
        return false;
    const QString text = id.toString();
    return !text.isEmpty() && text != QLatin1String("null");
}

// Writes a missing id as the text "null", so a key always has something after its colon.
QString draftIdText(const QVariant &id)
{
    return id.isValid() && !id.isNull() ? id.toString() : QStringLiteral("null");
}

QJsonArray draftLinesJson(const QList<QVariantMap> &lines)
{
    QJsonArray out;
    for (const QVariantMap &line : lines)
        out.append(QJsonObject::fromVariantMap(line));
    return out;
}

// Normalises the contract on its way out: " usd " is sent as "USD", and the other texts lose their
// outer spaces. Numbers go through unchecked, and an invalid QDate becomes an empty text, so a
// caller has to check ranges and dates beforehand.
QJsonObject draftParams(const ExporterDraftContract &contract)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_buyer"), contract.buyer.trimmed());
    params.insert(QStringLiteral("p_grade"), contract.grade.trimmed());
    params.insert(QStringLiteral("p_quantity"), contract.quantityKg);
    params.insert(QStringLiteral("p_price"), contract.price);
    params.insert(QStringLiteral("p_currency"), contract.currency.trimmed().toUpper());
    params.insert(QStringLiteral("p_delivery"), contract.delivery.toString(Qt::ISODate));
    params.insert(QStringLiteral("p_variance"), contract.variancePercent);
    params.insert(QStringLiteral("p_taxes"), contract.taxes.trimmed());
    params.insert(QStringLiteral("p_payment_deadline"), contract.paymentDeadline.toString(Qt::ISODate));
    params.insert(QStringLiteral("p_disagreements"), contract.disagreements.trimmed());
    params.insert(QStringLiteral("p_lines"), draftLinesJson(contract.lines));
    return params;
}

} // namespace

// The staging id wins when a line has both ids. A line with a null staging id and inventory id
// "a1" gives "inventory:a1"; with staging id "s7" it gives "staging:s7".
QString exporterAllocLineKey(const QVariantMap &line)
{
    if (draftNamesStagingLot(line))
        return QStringLiteral("staging:") + line.value(QStringLiteral("exporter_staging_lot_id")).toString();
    return QStringLiteral("inventory:") + draftIdText(line.value(QStringLiteral("exporter_inventory_lot_id")));
}

// Only the id of the chosen kind is copied, and the other is set to null even if the line had a
// value there. The result thus yields the same exporterAllocLineKey as the line it came from.
// Weight and bags are stored as given, without comparing them to the line's stock.
QVariantMap exporterAllocationLine(const QVariantMap &line, double weightKg, qint64 bags)
{
    const bool staging = draftNamesStagingLot(line);
    QVariantMap out;
    out.insert(QStringLiteral("exporter_staging_lot_id"),
               staging ? line.value(QStringLiteral("exporter_staging_lot_id")) : QVariant::fromValue(nullptr));
    out.insert(QStringLiteral("exporter_inventory_lot_id"),
               staging ? QVariant::fromValue(nullptr) : line.value(QStringLiteral("exporter_inventory_lot_id")));
    out.insert(QStringLiteral("allocated_weight_kg"), weightKg);
    out.insert(QStringLiteral("allocated_bag_count"), bags);
    return out;
}

// Lists inventory first, then staging lots. The staging load starts once the inventory has
// arrived, and an exception from either ends the method without a partial list.
QCoro::Task<QList<AllocatableLine>> AppStateConsignments::loadExporterAllocatableLines()
{
    AppState &state = consignmentsCore();
    QList<AllocatableLine> lines;
    const QList<QVariantMap> inventory = co_await state.loadExporterInventory();
    // The row is copied because line_kind is added to it, while the loaded list stays as it was.
    for (QVariantMap line : inventory) {
        if (line.value(QStringLiteral("inventory_status")).toString() != QLatin1String("available"))
            continue;
        line.insert(QStringLiteral("line_kind"), QStringLiteral("inventory"));
        lines.append(line);
    }
    const QList<QVariantMap> staging = co_await state.loadExporterStagingLots();
    // Lots are not filtered by status here; the status is carried over as inventory_status, the
    // field that inventory rows use.
    for (const QVariantMap &lot : staging) {
        const QVariant sources = lot.value(QStringLiteral("source_line_count"));
        AllocatableLine line;
        line.insert(QStringLiteral("line_kind"), QStringLiteral("staging"));
        line.insert(QStringLiteral("exporter_inventory_lot_id"), QVariant::fromValue(nullptr));
        line.insert(QStringLiteral("exporter_staging_lot_id"), lot.value(QStringLiteral("exporter_staging_lot_id")));
        line.insert(QStringLiteral("coffee_grade"), lot.value(QStringLiteral("coffee_grade")));
        line.insert(QStringLiteral("current_weight_kg"), lot.value(QStringLiteral("current_weight_kg")));
        line.insert(QStringLiteral("current_bag_count"), lot.value(QStringLiteral("current_bag_count")));
        line.insert(QStringLiteral("inventory_status"), lot.value(QStringLiteral("status")));
        line.insert(QStringLiteral("source_output_lot_code"), lot.value(QStringLiteral("staging_code")));
        line.insert(QStringLiteral("receipt_number"), QStringLiteral("Staging blend"));
        // A count of 3 gives "3 source lines"; a missing or null count gives "0 source lines".
        line.insert(QStringLiteral("origin_facility_name"),
                    (sources.isValid() && !sources.isNull() ? sources.toString() : QStringLiteral("0"))
                        + QStringLiteral(" source lines"));
        lines.append(line);
    }
    co_return lines;
}

QCoro::Task<QList<QVariantMap>> AppStateConsignments::loadExporterInventoryForDraftEdit(QString consignmentId)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Draft consignment edit"));
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    QJsonValue reply = co_await state.backendRpc(QStringLiteral("list_exporter_inventory_for_draft_edit"), params);
    // The reply may be a JSON text holding the array, so '[{"a":1}]' is parsed into its rows
    // first. Text that does not parse, or that holds no array, becomes an empty array and so still
    // passes the test below.
    if (reply.isString())
        reply = QJsonDocument::fromJson(reply.toString().toUtf8()).array();
    // Any other kind of reply, null included, means no rows rather than an error.
    if (!reply.isArray())
        co_return QList<QVariantMap>();
    co_return ExporterValues::rowsOfList(reply, QStringLiteral("The draft edit inventory service"));
}

// Does not check for an online exporter itself, so each caller must do that first. A null
// consignmentId means a new draft: p_consignment is then left out of the parameters and the id out
// of the log text.
QCoro::Task<QVariantMap> AppStateConsignments::sendDraftConsignment(QString operation, QString rpc,
                                                                    QString consignmentId,
                                                                    ExporterDraftContract contract,
                                                                    QString invalidMessage)
{
    AppState &state = consignmentsCore();
    QJsonObject params = draftParams(contract);
    if (!consignmentId.isNull())
        params.insert(QStringLiteral("p_consignment"), consignmentId);
    QVariantMap result;
    // The outcome comes back in two parts: the row is written to result, and the returned pointer
    // is null unless the call failed. The parameters are not moved into the call, because the log
    // reads them again.
    const std::exception_ptr failure = co_await Awaited::failureOf(
        BackendReply::rowOf(state, rpc, params, invalidMessage), result);
    if (failure) {
        QString head = QStringLiteral("RPC ") + rpc + QStringLiteral(" failed (");
        if (!consignmentId.isNull())
            head += QStringLiteral("consignmentId=") + consignmentId + QStringLiteral(", ");
        head += QStringLiteral("buyer=") + contract.buyer.trimmed() + QStringLiteral(", grade=")
            + contract.grade.trimmed() + QStringLiteral(", quantityKg=") + ExporterValues::realText(contract.quantityKg)
            + QStringLiteral(", lines=") + QString::number(contract.lines.size()) + QLatin1Char(')');
        // Taken from the parameters, not rebuilt from the contract, so the log shows the lines
        // just as they were sent.
        const QString payload = QString::fromUtf8(
            QJsonDocument(params.value(QStringLiteral("p_lines")).toArray()).toJson(QJsonDocument::Compact));
        ExporterErrors::logFailure(operation, head, failure, operation,
                                   {QStringLiteral("   RPC lines payload: ") + payload});
        std::rethrow_exception(failure);
    }
    co_return result;
}

// The null QString() passed as the id is what marks this as a creation.
QCoro::Task<QVariantMap> AppStateConsignments::createExporterDraftConsignment(ExporterDraftContract contract)
{
    consignmentsCore().requireOnlineExporter(QStringLiteral("Draft consignment creation"));
    co_return co_await sendDraftConsignment(QStringLiteral("createExporterDraftConsignment"),
                                            QStringLiteral("create_exporter_draft_consignment"), QString(),
                                            std::move(contract),
                                            QStringLiteral("The draft consignment service returned invalid data."));
}

QCoro::Task<QVariantMap> AppStateConsignments::updateExporterDraftConsignment(QString consignmentId,
                                                                              ExporterDraftContract contract)
{
    consignmentsCore().requireOnlineExporter(QStringLiteral("Draft consignment update"));
    // A null id is replaced by a non-null text; otherwise sendDraftConsignment would treat the
    // update as a creation and send no p_consignment.
    co_return co_await sendDraftConsignment(
        QStringLiteral("updateExporterDraftConsignment"), QStringLiteral("update_exporter_draft_consignment"),
        consignmentId.isNull() ? QStringLiteral("") : consignmentId, std::move(contract),
        QStringLiteral("The draft consignment update service returned invalid data."));
}
