#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// One measured line of a warehouse receipt, sent back per manifested dispatch line.
struct ExporterReceivedLine
{
    QString processedInventoryLotId;
    double receivedWeightKg = 0;
    qint64 receivedBagCount = 0;
};

// The export warehouse operations of AppState: the online-exporter guard, receipts of
// mill dispatches, inventory and its FIFO split, staging lots and blends, quarantine
// decisions, warehouse quality events, the dashboard's capability and manager checks,
// and the registration draft with its compliance documents. AppState derives from this
// class, so they are called as AppState::<name>.
//
// Warehouse operations begin with requireOnlineExporter; the registration operations
// work before approval and only ask for an exporter online with an active backend.
// Failures reach the caller as the backend client's exceptions or a StateError.
class AppStateExporter
{
public:
    // ---- Guards ----
    // Returns when the current role is exporter, the exporter is verified, the backend is
    // active and the device online; else a StateError "<operation> requires an approved
    // exporter warehouse and an online connection.". Sends nothing.
    void requireOnlineExporter(const QString &operation) const;
    // The registration precondition: role exporter, backend active and online; else a
    // StateError "<label> requires an online connection.".
    void requireOnlineExporterRegistration(const QString &label) const;

    // Reloads the account's role enrolments with their defaults (the sign-in area's
    // loadUserEnrollments), so a changed approval takes effect.
    QCoro::Task<> reloadExporterEnrollments();

    // ---- Warehouse receipt ----
    QCoro::Task<QList<QVariantMap>> loadExporterPendingDispatches();
    QCoro::Task<QVariantMap> receiveExporterDispatch(QString clientOperationId, QString dispatchId, QString notes,
                                                     QList<ExporterReceivedLine> receivedLines, bool sealIntact);

    // ---- Inventory, staging and blends ----
    QCoro::Task<QList<QVariantMap>> loadExporterInventory();
    QCoro::Task<QString> splitExporterInventoryLot(QString inventoryLotId, double splitWeightKg, qint64 splitBags);
    QCoro::Task<QList<QVariantMap>> loadExporterStagingLots();
    QCoro::Task<QVariantMap> blendExporterInventoryLots(QString reason, QStringList sourceInventoryIds,
                                                        QString storageLocation);

    // ---- Quarantine ----
    QCoro::Task<QList<QVariantMap>> loadExporterQuarantinedReceipts();
    QCoro::Task<QVariantMap> resolveExporterQuarantine(QString receiptId, bool release, QString resolution);

    // ---- Warehouse quality events (exactly one subject id is given) ----
    QCoro::Task<QVariantMap> recordExporterQualityEvent(std::optional<QString> consignmentId, QString eventType,
                                                        std::optional<QString> inventoryLotId,
                                                        std::optional<QString> notes,
                                                        std::optional<QString> stagingLotId);
    QCoro::Task<QList<QVariantMap>> loadExporterQualityEvents(std::optional<QString> consignmentId,
                                                              std::optional<QString> inventoryLotId,
                                                              std::optional<QString> stagingLotId);

    // ---- Dashboard ----
    QCoro::Task<QVariantMap> loadExporterWarehouseCapabilities();
    // Whether one of the user's export warehouses lists "exporter_organization_manager"
    // among the member roles; false on any failure.
    QCoro::Task<bool> isExporterOrganizationManager();

    // ---- Registration draft ----
    QCoro::Task<QVariantMap> createOrUpdateExporterApplicationDraft(QString countryCode, QString jurisdiction,
                                                                    QString legalName, QString registeredAddress,
                                                                    QString registrationNumber, double capacityKg,
                                                                    QString warehouseAddress, QString warehouseCode,
                                                                    QString warehouseName);
    QCoro::Task<std::optional<QVariantMap>> loadCurrentExporterRegistrationDraft();
    // The user's exporter applications, the latest first; empty without an online exporter.
    QCoro::Task<QList<QVariantMap>> loadExporterApplications();
    QCoro::Task<QVariantMap> finalizeExporterApplicationDraft(QString draftId);
    QCoro::Task<QList<QVariantMap>> loadExporterRegistrationDraftDocuments(QString draftId);
    // Uploads the local file to "exporter-compliance-documents" and stages it against the
    // draft; the object is removed again when staging fails.
    QCoro::Task<QVariantMap> stageExporterComplianceDocument(QString documentType, QString draftId, QString filePath);

    static constexpr qint64 kMaxComplianceDocumentBytes = 10 * 1024 * 1024;

protected:
    AppStateExporter() = default;
    ~AppStateExporter() = default;

private:
    AppState &exporterCore();
    const AppState &exporterCore() const;
    void invalidateExporterRoleAlerts();
};
