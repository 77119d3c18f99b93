#pragma once

#include "services/models/agrovet_records.h"
#include "utils/money.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

class AppState;

// One cart line as the checkout hands it to AppState: the product, its name, the unit
// price by the catalogue's rule and the whole quantity.
struct AgrovetCheckoutItem {
    QString productId;
    QString name;
    Money unitPrice;
    qint64 quantity = 0;

    // The line total: the unit price times the quantity, exact.
    Money lineTotal() const { return unitPrice * quantity; }
    // {"product_id", "name", "cost", "quantity"}.
    QVariantMap toMap() const;
    // From a map of those keys; "cost" read from its decimal text, "quantity" as a whole
    // number (a missing or unreadable value counts 0).
    static AgrovetCheckoutItem fromMap(const QVariantMap &map);
};

// The farmer's agrovet shopping half of AppState: the store directory with its local
// fallback, the partner stores, the credit available at a partnership, and the two credit
// checkouts (direct store credit and cooperative policy credit). AppState derives from
// this class.
//
// Operations that can be refused complete with the text to show, or none on success.
class AppStateAgrovet
{
public:
    // Backend reads of the store list and of a store's products give up after this.
    static constexpr std::chrono::milliseconds kStoreReadTimeLimit{6000};

    // ---- Store directory ----
    // Copies the backend's verified stores into the local store (online only). Never throws.
    QCoro::Task<> syncAgrovetStoresFromSupabase();
    // Every store, newest first, from the backend when online (saved locally as well);
    // the local stores offline, on a failure, a time-out or an empty answer.
    QCoro::Task<QList<AgrovetStore>> fetchAllAgrovetStores();
    // The store's active products, newest first, with the same fallback.
    QCoro::Task<QList<AgrovetProduct>> fetchProductsForStore(QString storeId);
    // The partner stores of the farmer's cooperative: the cached rows after a refresh of
    // the policy credit, else the procedure's answer (whose error reaches the caller).
    QCoro::Task<QList<QVariantMap>> listFarmerPartnerAgrovets();

    // The credit available under a partnership (the general available credit for a
    // missing or blank id, or an id no partner row carries); never below 0.
    Money availableCreditForPartnership(const std::optional<QString> &partnershipId) const;

    // ---- Credit checkout ----
    // True while a checkout runs anywhere in the application.
    bool isCreditCheckoutInProgress = false;

    // A new checkout reference: "checkout_", the time in ms, "_" and the store id.
    static QString newCheckoutReference(const QString &storeId);

    // Direct store credit: one financing row per line under `checkoutReference` (queued in
    // the outbox when it cannot be inserted), each logged locally. A reference confirmed
    // again writes only its lines not yet written. Unexpected errors are passed on after
    // the in-progress flag is cleared.
    QCoro::Task<std::optional<QString>> checkoutAgrovetCart(QList<AgrovetCheckoutItem> items, AgrovetStore store,
                                                           QString checkoutReference);
    // One direct credit line: the backend row (or its outbox event) and the local log entry.
    QCoro::Task<std::optional<QString>> addInputCredit(QString itemName, QString orderId,
                                                       std::optional<QString> productId, QString storeId,
                                                       QString vendorName, Money lineTotal, qint64 quantity,
                                                       Money unitPrice);
    // Cooperative policy credit: the whole cart in one procedure call (online only); a
    // failure is recorded at the backend and its text returned.
    QCoro::Task<std::optional<QString>> checkoutPolicyScopedCart(QString checkoutReference,
                                                                QList<AgrovetCheckoutItem> items,
                                                                QString partnershipId);
    // The backend's refusal of direct credit at a store linked to the farmer's cooperative.
    static bool isCooperativeCreditRoutingError(const std::exception_ptr &error);

    // The lines of a checkout reference already written (by product id, else by position).
    const QHash<QString, QSet<QString>> &writtenCheckoutLines() const { return m_writtenCheckoutLines; }

protected:
    AppStateAgrovet() = default;
    ~AppStateAgrovet() = default;

    // Installs the category rules in the local store.
    void installAgrovetHooks();

private:
    AppState &agrovetCore();
    const AppState &agrovetCore() const;
    bool agrovetOnline() const;
    QCoro::Task<std::optional<QString>> runDirectCheckout(QList<AgrovetCheckoutItem> items, AgrovetStore store,
                                                          QString checkoutReference);
    QCoro::Task<std::optional<QString>> runPolicyCheckout(QString checkoutReference,
                                                          QList<AgrovetCheckoutItem> items, QString partnershipId);

    QHash<QString, QSet<QString>> m_writtenCheckoutLines;
};
