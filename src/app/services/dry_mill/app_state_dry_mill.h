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
    // other than a list, the dry parchment lots of aggregate_lots in the silo or issued to
    // hulling are read instead (the backend decides which the reader sees), with weight and
    // bags summed from their allocations; a failing table read gives no rows. Guard "Dry
    // mill stored parchment".
    QCoro::Task<QList<QVariantMap>> loadDryMillStoredParchmentLots();

    static constexpr int kStoredLotsLimit = 50;

    // ---- Marketing warehouses ----

    // The organisation's marketing warehouses (list_org_marketing_warehouses with the
    // trimmed query, null when blank, and p_limit 100); a null reply is an empty list and
    // elements that are not maps are dropped. Guard "Marketing warehouse lookup"; failures
    // reach the caller. The dispatch area's warehouse stock loader calls it too.
    QCoro::Task<QList<QVariantMap>> listOrgMarketingWarehouses(QString query = QString());
    // Registers a warehouse with its first storage bay (register_marketing_warehouse, the
    // texts trimmed) and gives the first reply row (facility_id, location_id). Guard
    // "Marketing warehouse registration"; an empty reply fails with "Register marketing
    // warehouse returned no result.". Failures are logged as a framed block and rethrown.
    QCoro::Task<QVariantMap> registerMarketingWarehouse(QString facilityName, QString county, QString operatingMode,
                                                        QString streetAddress, QString defaultLocationCode,
                                                        double defaultLocationCapacityKg);
    static constexpr int kWarehouseListLimit = 100;

    // ---- Client accounts ----

    // The mill's client accounts (list_dry_mill_clients). When the backend is inactive,
    // offline, failing or has no account, one unregistered stand-in per origin of the
    // incoming parchment dispatches (see dryMillPlaceholderClient). Never fails.
    QCoro::Task<QList<QVariantMap>> loadDryMillClients();
    // The stand-in account for the origin of one incoming dispatch: its name and id, the
    // driver as contact, the "FCS-" code and the expected weight (0 when the dispatch has
    // none). It carries no phone, e-mail or county it does not know.
    static QVariantMap dryMillPlaceholderClient(const QVariantMap &dispatch);
    // Registers a client account (register_dry_mill_client, texts trimmed, blank optional
    // texts as null, the phone as typed), notifies listeners and gives the reply as text.
    // Guard "Register dry mill client"; backend errors reach the caller.
    QCoro::Task<QString> registerDryMillClient(QString clientName, QString clientType,
                                               std::optional<QString> contactEmail, QString contactPerson,
                                               QString contactPhone, std::optional<QString> county,
                                               int creditTermsDays, std::optional<QString> notes,
                                               std::optional<QString> registrationCode);

    // ---- Milling outturn statements ----

    // The mill's outturn statements (list_dry_mill_outturn_statements, p_limit 50) and the
    // milled lots still waiting for one (list_dry_mill_outturn_pending_lots, p_limit 20). A
    // null reply is an empty list, a reply that is not a list fails; elements that are not
    // maps are dropped. Guards "Outturn statements" and "Outturn pending lots" (facility
    // operator).
    QCoro::Task<QList<QVariantMap>> loadDryMillOutturnStatements();
    QCoro::Task<QList<QVariantMap>> loadDryMillOutturnPendingLots();
    // Issues the statement of one milled lot (issue_dry_mill_outturn_statement with the
    // trimmed id); a reply that is not a map fails with "The outturn issuance service
    // returned invalid data.". Guard "Outturn statement issuance".
    QCoro::Task<QVariantMap> issueDryMillOutturnStatement(QString aggregateLotId);
    static constexpr int kOutturnStatementsLimit = 50;
    static constexpr int kOutturnPendingLotsLimit = 20;

protected:
    AppStateDryMill() = default;
    ~AppStateDryMill() = default;
    // Fills the neighbours' call this area serves (the warehouse list of the dispatch
    // area's stock loader); AppState's constructor calls it.
    void installDryMillHooks();

private:
    AppState &dryMillCore();
};
