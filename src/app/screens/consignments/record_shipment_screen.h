#pragma once

#include "screens/consignments/consignment_queue_page.h"
#include "screens/consignments/shipment_queue_model.h"

class ShipmentCardListView;

// The exporter's record-shipment workstation: the consignments waiting to ship (approved
// for dispatch) and those in transit (shipped), as an overview of both counts, two queue
// chips and one card per consignment of the selected queue. A ready card opens the
// fulfilment form once the consignment's due-diligence statement is complete and approved,
// else the statement screen; an in-transit card opens the delivery form. The workstation's
// "recordShipment" view and the dashboard's "Record shipment" action.
//
// It reloads at start, on pull to refresh, when a page it opened closes and on every
// exporter workflow tick. A spinner or the failure shows only while no consignments are
// on screen: rows that loaded stay while a reload runs and after one failed, and a read
// that finishes after a newer one was shown never replaces it.
class ExporterRecordShipmentScreen : public ConsignmentQueuePage
{
    Q_OBJECT
public:
    explicit ExporterRecordShipmentScreen(AppState &state, QWidget *parent = nullptr);
    ~ExporterRecordShipmentScreen() override;

    void setQueue(ShipmentQueue queue);
    QCoro::Task<> openConsignment(ConsignmentRecord record, bool inTransit);
    QCoro::Task<> openFulfilment(ConsignmentRecord record);
    // A fulfilment's result: the card changes queue at once, then the list reloads.
    void onConsignmentUpdated(const QVariantMap &result);

    const ShipmentQueueModel &model() const { return *m_model; }
    ShipmentCardListView *cardList() const { return m_cards; }

protected:
    QList<QWidget *> buildBody() override;
    // Rows on screen stay while a read runs; only an empty list shows the spinner.
    bool readShowsLoading() const override;
    void readEnded(const ReadEnd &end) override;

private:
    QWidget *buildOverview(const ShipmentQueueModel::Counts &counts);
    QWidget *buildFilterChips(const ShipmentQueueModel::Counts &counts);
    QWidget *buildCountLine();
    QWidget *buildQueueEmptyCard();

    ShipmentQueueModel *m_model;
    ShipmentCardListView *m_cards = nullptr;
    bool m_checkingStatement = false; // a ready card's snapshot is being read
};
