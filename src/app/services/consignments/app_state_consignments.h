#pragma once

#include "services/consignments/consignment_draft.h"
#include "services/consignments/consignment_lineage.h"
#include "services/consignments/consignment_readiness.h"
#include "services/consignments/consignment_records.h"
#include "services/consignments/consignment_review.h"

#include <QtCore/QList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The consignment operations of AppState: the list read the exporter dashboard needs and
// the operations of the consignment screens. AppState derives
// from this class, so they are called as AppState::<name>.
class AppStateConsignments
{
public:
    // The signed-in exporter organisation's consignments in the backend's order, after
    // the exporter guard ("Exporter consignments"). A single record reply gives a list of
    // one; an element that is not a record fails the read; any other reply is empty.
    QCoro::Task<QList<ConsignmentRecord>> loadExporterConsignments();

    // The stock a new draft may reserve: available inventory lines ("Exporter
    // inventory"), then every staging blend ("Staging lots") in the inventory shape.
    QCoro::Task<QList<AllocatableLine>> loadExporterAllocatableLines();
    // The lines an edited draft may hold, as the backend chooses them ("Draft consignment
    // edit"); a reply that is JSON text of a list is decoded, any other shape is empty.
    QCoro::Task<QList<QVariantMap>> loadExporterInventoryForDraftEdit(QString consignmentId);
    // Sends a draft's terms and reservation; gives the consignment row the backend wrote.
    // A failure is logged with the reservation and passed on.
    QCoro::Task<QVariantMap> createExporterDraftConsignment(ExporterDraftContract contract);
    QCoro::Task<QVariantMap> updateExporterDraftConsignment(QString consignmentId, ExporterDraftContract contract);

    // The due-diligence evidence of one consignment (its `exporter_consignment_id`), each
    // after the exporter guard ("DDS evidence"). A failed call is logged and passed on.
    // The live lineage; an unusable reply fails with "The lineage service returned
    // invalid data.".
    QCoro::Task<ConsignmentLineage> loadExporterConsignmentLineage(QString consignmentId);
    // The latest stored snapshot, none while the consignment has none.
    QCoro::Task<std::optional<DdsSnapshot>> loadExporterConsignmentDdsSnapshot(QString consignmentId);
    // A new snapshot: the result's `status` and `lineage` ("DDS generation failed.").
    QCoro::Task<QVariantMap> generateExporterConsignmentDds(QString consignmentId);
    // The manager's approval of the latest snapshot ("DDS approval failed.").
    QCoro::Task<QVariantMap> approveExporterConsignmentDds(QString consignmentId);

    // Shipping readiness and export documents. Each runs the exporter guard first; a
    // failure other than the guard's is logged and passed on unchanged.
    // Stores work in progress: the shipping texts exactly as typed, the entries as given
    // ("Consignment readiness draft").
    QCoro::Task<QVariantMap> saveExporterConsignmentReadinessDraft(QString consignmentId, ReadinessShipping shipping,
                                                                   QList<ReadinessDocumentEntry> documents);
    // Submits readiness for manager review with the shipping texts trimmed ("Consignment
    // readiness"); the role alerts are refreshed after the backend accepted it.
    QCoro::Task<QVariantMap> prepareExporterConsignment(QString consignmentId, ReadinessShipping shipping,
                                                        QList<ReadinessDocumentEntry> documents);
    // Stores one local file under "<consignment>/<type>-<microseconds>-<safe name>" in the
    // consignment documents bucket, never over an existing object ("Export document upload").
    QCoro::Task<ExportDocumentAttachment> uploadExporterConsignmentDocument(QString consignmentId,
                                                                            ExportDocumentType type,
                                                                            QString filePath);
    // The four complete entries of a submit, built at once (each pending file uploaded now,
    // again on every try), then the submit; a
    // type with no file fails with "Missing attachment for <type>". On success `uploads`
    // is closed to draft saves. `uploads` must outlive the call.
    QCoro::Task<QVariantMap> submitExporterConsignmentReadiness(QString consignmentId, ReadinessShipping shipping,
                                                                QList<ReadinessSubmitDocument> documents,
                                                                ExportDocumentUploads &uploads);
    // "application/pdf", "image/jpeg", "image/png" by the text after the name's last ".",
    // in any case; "application/octet-stream" for anything else.
    static QString mimeTypeForFileName(const QString &fileName);

    // Shipment and delivery recording: link an already stored document to the record.
    // The bill of lading reference is sent trimmed ("Shipment dispatch").
    QCoro::Task<QVariantMap> recordExporterConsignmentShipment(QString consignmentId, QString billOfLadingReference,
                                                               ExportDocumentAttachment document);
    // The buyer's receipt ("Delivery confirmation"); an absent reference or document is
    // sent as nulls.
    QCoro::Task<QVariantMap> recordExporterConsignmentDelivery(QString consignmentId, bool buyerConfirmed,
                                                               std::optional<QString> proofReference,
                                                               std::optional<ExportDocumentAttachment> document);
    // ---- Delivered consignments ----
    // The consignment's public product passport, made by the backend when it has none yet
    // ("Public product passport"). Of the reply the client reads only `token`. Failures
    // are neither logged nor caught here.
    QCoro::Task<QVariantMap> ensureExporterConsignmentPublicPassport(QString consignmentId);
    // ---- Manager review ----
    // The full picture of one consignment ("Consignment review"): `consignment`,
    // `contract`, `allocations`, `documents`, `can_review`; an unusable reply fails with
    // "The consignment review service returned invalid data.".
    QCoro::Task<ConsignmentReviewBundle> loadExporterConsignmentReview(QString consignmentId);
    // A manager's decision ("approve" or "return", the reason trimmed or null), then the
    // role alerts are recounted. Gives the backend's reply object.
    QCoro::Task<QVariantMap> reviewExporterConsignment(bool approve, QString consignmentId,
                                                       std::optional<QString> reason = std::nullopt);
    // A link that opens one export document ("Export document access"), through the
    // document inspection viewer of the "export_consignment" category.
    QCoro::Task<QString> createExporterConsignmentDocumentSignedUrl(QString storagePath,
                                                                    std::optional<QString> documentId = std::nullopt,
                                                                    std::optional<QString> title = std::nullopt);

protected:
    AppStateConsignments() = default;
    ~AppStateConsignments() = default;

private:
    AppState &consignmentsCore();
    // One DDS procedure called with `p_consignment`. With a message the reply must be one
    // record (or a list starting with one); without, null gives none and a record itself.
    // A create (null id) or an update of a draft, after its guard.
    QCoro::Task<QVariantMap> sendDraftConsignment(QString operation, QString rpc, QString consignmentId,
                                                  ExporterDraftContract contract, QString invalidMessage);
    QCoro::Task<std::optional<QVariantMap>> ddsRequest(QString operation, QString rpc, QString consignmentId,
                                                       QString invalidMessage);
};
