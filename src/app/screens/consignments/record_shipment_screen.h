#pragma once

#include "screens/consignments/shipment_queue_model.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ExporterListView;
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
class ExporterRecordShipmentScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterRecordShipmentScreen(AppState &state, QWidget *parent = nullptr);
    ~ExporterRecordShipmentScreen() override;

    // Starts a new read and returns at once.
    void reload();
    void setQueue(ShipmentQueue queue);
    QCoro::Task<> openConsignment(ConsignmentRecord record, bool inTransit);
    QCoro::Task<> openFulfilment(ConsignmentRecord record);
    // A fulfilment's result: the card changes queue at once, then the list reloads.
    void onConsignmentUpdated(const QVariantMap &result);

    const ShipmentQueueModel &model() const { return *m_model; }
    bool isLoading() const { return m_loading; }
    // Reads started and not yet finished.
    int readsInFlight() const { return m_readsInFlight; }
    QString loadFailure() const { return m_error; }
    ExporterListView *listView() const { return m_list; }
    ShipmentCardListView *cardList() const { return m_cards; }

Q_SIGNALS:
    // A read finished (success or failure) and the body shows its outcome.
    void reloaded();

private:
    QCoro::Task<> runRead(quint64 generation);
    void render();
    QList<QWidget *> buildBody();
    QWidget *buildOverview(const ShipmentQueueModel::Counts &counts);
    QWidget *buildFilterChips(const ShipmentQueueModel::Counts &counts);
    QWidget *buildCountLine();
    QWidget *buildQueueEmptyCard();

    AppState &m_state;
    ShipmentQueueModel *m_model;
    ExporterListView *m_list = nullptr;
    ShipmentCardListView *m_cards = nullptr;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0; // the read whose list the model holds
    int m_readsInFlight = 0;
    bool m_loading = true;
    bool m_checkingStatement = false; // a ready card's snapshot is being read
    QString m_error;                  // the failure of the newest finished read
};
