// Shipment handoff and delivery recording: each links a document already stored in the
// consignment documents bucket to the backend's record.
#include "services/app_state.h"
#include "services/consignments/app_state_consignments.h"

#include <QtCore/QJsonObject>

namespace {

// Keeps an absent text apart from an empty one: no value becomes JSON null, an empty string stays
// a string.
QJsonValue shipmentTextOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The counterpart of shipmentTextOrNull for failure texts, where an absent value appears as the
// word null.
QString shipmentLogText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

// The five document parameters; all null without a document.
void insertShipmentDocument(QJsonObject &params, const std::optional<ExportDocumentAttachment> &document)
{
    // Takes a pointer to a member, so one null check serves all the fields. The parameter is
    // `auto` because the fields need not share a type; each only has to convert to QJsonValue. The
    // document is dereferenced only when there is one.
    const auto field = [&document](auto member) {
        return document ? QJsonValue((*document).*member) : QJsonValue(QJsonValue::Null);
    };
    params.insert(QStringLiteral("p_storage_path"), field(&ExportDocumentAttachment::storagePath));
    params.insert(QStringLiteral("p_original_filename"), field(&ExportDocumentAttachment::originalFilename));
    params.insert(QStringLiteral("p_mime_type"), field(&ExportDocumentAttachment::mimeType));
    params.insert(QStringLiteral("p_file_size_bytes"), field(&ExportDocumentAttachment::fileSizeBytes));
    params.insert(QStringLiteral("p_sha256"), field(&ExportDocumentAttachment::sha256));
}

} // namespace

QCoro::Task<QVariantMap> AppStateConsignments::recordExporterConsignmentShipment(QString consignmentId,
                                                                                 QString billOfLadingReference,
                                                                                 ExportDocumentAttachment document)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Shipment dispatch"));
    // Trimmed once, before both uses, so the request and the failure text carry the same
    // reference.
    const QString reference = billOfLadingReference.trimmed();
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    params.insert(QStringLiteral("p_bill_of_lading_reference"), reference);
    // A shipment always has its document: the plain attachment converts to a filled optional, so
    // the null branch of the helper is not taken here.
    insertShipmentDocument(params, document);
    // Put together before the await from the values being sent, so that a failure can be traced to
    // its consignment and stored document.
    const QString head = QStringLiteral("RPC record_exporter_consignment_shipment failed (consignmentId=")
        + consignmentId + QStringLiteral(", billOfLadingReference=") + reference + QStringLiteral(", storagePath=")
        + document.storagePath + QLatin1Char(')');
    co_return co_await ConsignmentRpc::call(state, QStringLiteral("recordExporterConsignmentShipment"),
                                            QStringLiteral("record_exporter_consignment_shipment"), params,
                                            QStringLiteral("The shipment dispatch service returned invalid data."),
                                            head);
}

QCoro::Task<QVariantMap> AppStateConsignments::recordExporterConsignmentDelivery(
    QString consignmentId, bool buyerConfirmed, std::optional<QString> proofReference,
    std::optional<ExportDocumentAttachment> document)
{
    AppState &state = consignmentsCore();
    state.requireOnlineExporter(QStringLiteral("Delivery confirmation"));
    // An absent reference must stay absent, since trimming through an empty optional is undefined.
    // A reference of blanks alone becomes empty text, not null.
    if (proofReference)
        proofReference = proofReference->trimmed();
    // Serves the failure text only; the request takes the path from `document` itself.
    const std::optional<QString> storagePath =
        document ? std::optional<QString>(document->storagePath) : std::nullopt;
    QJsonObject params;
    params.insert(QStringLiteral("p_consignment"), consignmentId);
    // The flag selects the method and nothing else: the proof reference and the document are sent
    // with either method, and as nulls when the caller gave none.
    params.insert(QStringLiteral("p_method"),
                  buyerConfirmed ? QStringLiteral("buyer_confirmed") : QStringLiteral("signed_proof"));
    params.insert(QStringLiteral("p_proof_reference"), shipmentTextOrNull(proofReference));
    insertShipmentDocument(params, document);
    // For consignment C1, confirmed by the buyer without proof or document, the part in brackets
    // reads "consignmentId=C1, buyerConfirmed=true, proofReference=null, storagePath=null".
    const QString head = QStringLiteral("RPC record_exporter_consignment_delivery failed (consignmentId=")
        + consignmentId + QStringLiteral(", buyerConfirmed=")
        + (buyerConfirmed ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", proofReference=")
        + shipmentLogText(proofReference) + QStringLiteral(", storagePath=") + shipmentLogText(storagePath)
        + QLatin1Char(')');
    co_return co_await ConsignmentRpc::call(state, QStringLiteral("recordExporterConsignmentDelivery"),
                                            QStringLiteral("record_exporter_consignment_delivery"), params,
                                            QStringLiteral("The delivery confirmation service returned invalid data."),
                                            head);
}
