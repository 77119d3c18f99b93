#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The dry-mill operations of AppState. AppState derives from this class, so every
// operation is called as AppState::<name>.
class AppStateDryMill
{
public:
    // The parchment dispatches on their way to the operator's dry mill, in the backend's
    // order (list_incoming_parchment_dispatches with p_limit). A reply that is not a list
    // gives no rows; elements that are not maps are dropped; a `lines` value sent as JSON
    // text is decoded (text that is not JSON gives an empty list). Guard "Incoming
    // parchment"; its StateError and backend failures reach the caller unlogged.
    QCoro::Task<QList<QVariantMap>> loadIncomingParchmentDispatches(int limit = 25);

    // One parchment dispatch with its lot lines for reception at the operator's dry mill
    // (get_parchment_dispatch_for_dry_mill_reception with the trimmed reference). None
    // offline, without a backend client or when the reply is not a map. `lines` is decoded
    // like the list's and keeps only its map elements; a missing or null `status` reads
    // "dispatched". No guard; a failed call reaches the caller unchanged.
    QCoro::Task<std::optional<QVariantMap>> loadParchmentDispatchForDryMillReception(QString reference);

    // Records one reception in one call (receive_parchment_waybill_at_dry_mill), then
    // restores the signed-in user's data before the reply is read. Guard "Dry mill
    // parchment reception". The dispatch id and notes are sent trimmed, p_evidence is
    // always empty. A reply that is neither a map nor a list starting with one fails with
    // "The dry mill reception service returned an invalid response.". Failures are logged
    // (a framed block for a backend error) and rethrown.
    QCoro::Task<QVariantMap> receiveParchmentWaybillAtDryMill(QString clientOperationId, QString dispatchId,
                                                              QString notes, QVariantList receivedLines,
                                                              bool sealIntact, double receivedWeightKg);

    // The idempotency key of one reception: "dm-prc-", the installed clock's time in
    // microseconds since the epoch, "-" and a draw of the system's secure random source
    // in [0, 999999).
    static QString newDryMillReceptionOperationId();

    // The parchment lots held in the mill's silos or issued to hulling, at most 50
    // (list_dry_mill_stored_parchment_lots). When that call fails or answers something
    // other than a list, the active facility's dry parchment lots of aggregate_lots are
    // read instead, with weight and bags summed from their allocations; a failing table
    // read gives no rows. Guard "Dry mill stored parchment".
    QCoro::Task<QList<QVariantMap>> loadDryMillStoredParchmentLots();

    static constexpr int kStoredLotsLimit = 50;

    // The organisation's marketing warehouses (list_org_marketing_warehouses, p_query the
    // trimmed query or null when blank, p_limit 100), in reply order; elements that are
    // not maps are dropped and a null reply gives no rows. Guard "Marketing warehouse
    // lookup"; failures reach the caller.
    QCoro::Task<QList<QVariantMap>> listOrgMarketingWarehouses(QString query = QString());

protected:
    AppStateDryMill() = default;
    ~AppStateDryMill() = default;
    // Fills the neighbours' hooks this area serves (the dispatch lookup of the reception
    // desk and the QR terminal); AppState's constructor calls it.
    void installDryMillHooks();

private:
    AppState &dryMillCore();
};
