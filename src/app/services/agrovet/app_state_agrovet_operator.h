#pragma once

#include "services/credit/agrovet_credit_queue.h"
#include "utils/money.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The agrovet operator's half of AppState: the operator's store profile and catalogue,
// the credit-request queue, and the catalogue operations with their audit trail and the
// security PIN check. AppState derives from this class. (The store id, name, location,
// phone and hours, and the variant copy of the queue that the role shell reads, are
// fields of AppState.)
class AppStateAgrovetOperator
{
public:
    // ---- Store profile (beside AppState's operatorStore* fields) ----
    QString operatorLandmark;
    QString operatorNationalId;
    QStringList operatorStoreCategories;
    double operatorCoverageRadiusKm = 15.0;

    bool isAgrovetVerified() const;
    bool isAgrovetActivityRestricted() const { return !isAgrovetVerified(); }
    // Throws a StateError naming `action` unless the current role is a verified agrovet
    // operator who is online.
    void requireVerifiedAgrovet(const QString &action) const;

    // Fills the store fields from the backend (the local stores when no store id is found),
    // then loads the credit queue and the catalogue. Never throws.
    QCoro::Task<> loadOperatorStore();
    // The store's active products from the backend, else from the local store. Never throws.
    QCoro::Task<> fetchOperatorCatalog();
    // Back to the initial store fields, with an empty catalogue and queue.
    void resetOperatorStore();
    // A copy of the catalogue list.
    QList<QVariantMap> operatorProducts() const { return m_operatorProducts; }
    // Puts `products` in place of the catalogue list (listeners are not notified). A read
    // of the catalogue that is still waiting then drops what it brings: it asked before.
    void replaceCatalog(QList<QVariantMap> products);

    // ---- Credit queue ----
    std::optional<QString> operatorCreditRequestsError;
    bool isLoadingOperatorCreditRequests = false;
    // Loads the queue of the operator's store. Never throws; failures end in the message.
    QCoro::Task<> fetchOperatorCreditRequests();
    // The queue's shared records: changes made through them show in the queue at once.
    QList<InputCreditRequest> operatorCreditRequestRecords() const { return m_creditQueue; }
    // Brings AppState::operatorCreditRequests (the variant copy) up to date after a record
    // changed in place.
    void publishOperatorCreditRequests();
    // Over approved and disbursed entries: total cost − repaid, never below 0, summed.
    Money totalOutstandingStoreCredit() const;

    // ---- Catalogue operations (verified operator, online) ----
    // A write that the backend refuses fails with a message after the catalogue was read
    // again, so the screen never shows a change the store does not hold.
    QCoro::Task<> addProduct(QString name, QString category, Money sellingPrice, Money buyingPrice, QString vendor,
                             qint64 stockQuantity, qint64 reorderLevel, QString unit, QString description,
                             QString imageAddress, QString sku, QString batchNumber, QString expiryDate,
                             QString brandTag);
    QCoro::Task<> updateProduct(QString productId, QVariantMap changes);
    QCoro::Task<> deleteProduct(QString productId, QString reason);
    QCoro::Task<> restockProductStock(QString productId, qint64 quantity);
    // One audit row (online only); never throws.
    QCoro::Task<> logCatalogAuditEvent(QVariantMap details, QString eventType, QString productId, QString productName);

    // Whether `typed` (spaces around it ignored) is the operator's security PIN: the approval
    // PIN, else the sign-in PIN; false when none is stored.
    bool validateOperatorPin(const QString &typed);

protected:
    AppStateAgrovetOperator() = default;
    ~AppStateAgrovetOperator() = default;


private:
    AppState &operatorCore();
    const AppState &operatorCore() const;
    bool operatorOnline() const;
    QCoro::Task<> loadCreditQueue(bool mayLoadStore);
    void setCreditQueue(QList<InputCreditRequest> queue);
    // Reads the catalogue again, then throws the write's failure message.
    QCoro::Task<> failCatalogWrite(QString message);
    // The local record rebuilt from a catalogue entry; a local failure is only logged.
    QCoro::Task<> saveLocalCatalogRecord(QVariantMap entry, QString productId);

    QList<QVariantMap> m_operatorProducts;
    quint64 m_catalogReplacements = 0; // how often the list was put in place
    QList<InputCreditRequest> m_creditQueue;
};
