#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The administration review half of AppState: the five review queues, their counts, the
// document inspection links and the decisions of the five reviews. AppState derives from
// this class.
//
// A decision first checks the reviewer's right on the device: farmer KYC needs the
// compliance-officer flag; the aggregator, agrovet, exporter and processor decisions and
// every document verdict need the platform-administrator flag as well. Without it the
// decision fails with a StateError and nothing is sent. A decision whose call returned is
// recorded, also when its answer is not a map: that is logged and an empty map returned,
// so the reviewer is never asked to send it again.
class AppStateAdmin
{
public:
    // The five count keys, in their order.
    static const QStringList &adminQueueKeys();
    // Refusals of the device-side right checks.
    static QString complianceOfficerRequiredMessage();
    static QString platformAdminRequiredMessage();

    // ---- Queues (rows exactly as the backend returns them) ----
    // "list_farmer_kyc_review_queue" with the filter unchanged; always called.
    QCoro::Task<QList<QVariantMap>> loadFarmerKycReviewQueue(QString statusFilter);
    // "facility_processor_applications" with the facility's name, newest submission first;
    // empty without the platform-administrator flag (no call).
    QCoro::Task<QList<QVariantMap>> loadProcessorReviewQueue(QString statusFilter = QStringLiteral("pending"));
    // "list_current_exporter_applications", filtered on the device; empty without the
    // platform-administrator flag.
    QCoro::Task<QList<QVariantMap>> loadExporterApplicationReviewQueue(QString statusFilter);
    // "list_agrovet_registration_queue" with the filter unchanged; empty without the
    // platform-administrator flag.
    QCoro::Task<QList<QVariantMap>> loadAgrovetRegistrationQueue(QString statusFilter);
    // "aggregator_facilities", newest update first. Without the compliance-officer flag a
    // StateError ("Compliance-officer authorization required."); an officer without the
    // platform-administrator flag gets an empty list. No call in either case.
    QCoro::Task<QList<QVariantMap>> loadAggregatorFacilityReviewQueue(QString statusFilter = QStringLiteral("pending"));

    // "list_admin_queue_counts" when the backend is active and online; replaces the held
    // counts as a whole and notifies for every map answer. Never fails: an error is logged
    // and the held counts stay. Returns the held counts.
    QCoro::Task<QMap<QString, int>> refreshAdminQueueCounts();
    int totalPendingAdminApprovals() const;
    // The officer's facility names joined with ", ", else "Assigned Facility".
    QString complianceFacilityNamesLabel() const;
    // Zeros in every count.
    void resetAdminQueueCounts();

    // ---- Document inspection ----
    // The bucket of the signed fallback link of a document category (exact comparison).
    static QString documentInspectionBucket(const QString &category);
    // A ticket link of the document-inspection viewer ("create_document_inspection_ticket"),
    // else a signed URL of `storagePath` in the category's bucket valid for 900 seconds.
    // Fails with "Could not generate document inspection URL." when there is no ticket and
    // no path, or with the storage error when the signed URL cannot be made.
    QCoro::Task<QString> createDocumentInspectionUrl(QString category, QString storagePath,
                                                     std::optional<QString> documentId = std::nullopt,
                                                     std::optional<QString> friendlyTitle = std::nullopt);

    // ---- Decisions ----
    // "review_farmer_kyc_decision"; starts the count refresh once the call returned.
    QCoro::Task<QVariantMap> reviewFarmerKycApplication(QString decision, QString farmerPhone,
                                                        std::optional<QString> reason);
    // "review_aggregator_facility_application" (p_primary_facility_type only when given).
    QCoro::Task<QVariantMap> reviewAggregatorFacilityApplication(QString applicantPhone, QString decision,
                                                                 QString primaryFacilityType,
                                                                 std::optional<QString> reason);
    // "review_agrovet_registration"; starts the count refresh once the call returned.
    QCoro::Task<QVariantMap> reviewAgrovetRegistrationApplication(QString applicationId, QString decision,
                                                                  std::optional<QString> reviewNote);
    // "exporter_application_documents" of one application, by document type descending,
    // types last that have none. No online check.
    QCoro::Task<QList<QVariantMap>> loadExporterApplicationDocuments(QString applicationId);
    // "review_exporter_application" ("approved" or "rejected"); starts the count refresh.
    QCoro::Task<QVariantMap> reviewExporterApplicationDecision(QString applicationId, QString decision,
                                                               std::optional<QString> reason);
    QCoro::Task<> reviewExporterComplianceDocument(QString documentId, bool verified);
    // "review_processor_application"; no count refresh.
    QCoro::Task<QVariantMap> reviewProcessorApplication(QString applicationId, bool approve,
                                                        std::optional<QString> reason = std::nullopt);
    QCoro::Task<> reviewProcessorDocument(QString documentId, bool verified);
    // The inspection link of a processor document (category "processor", no title).
    QCoro::Task<QString> createProcessorDocumentSignedUrl(QString storagePath, std::optional<QString> documentId);
    // The documents of a processor application through the processing area's read; a
    // StateError when a state was set up without that read (a test's).
    QCoro::Task<QList<QVariantMap>> loadProcessorReviewDocuments(QString applicationId);

protected:
    AppStateAdmin() = default;
    ~AppStateAdmin() = default;

private:
    AppState &adminCore();
    const AppState &adminCore() const;
    // The decision's answer as a map; an answer of another shape is logged and gives {}.
    static QVariantMap recordedDecision(const QJsonValue &answer, const QString &procedure);
    // Starts the count refresh without waiting for it.
    void startAdminCountRefresh();
};
