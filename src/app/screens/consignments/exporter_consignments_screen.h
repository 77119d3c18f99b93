#pragma once

#include "screens/consignments/consignment_list_model.h"
#include "screens/consignments/consignment_queue_page.h"

class ConsignmentCardListView;

// The exporter organisation's consignments: an overview of counts by status, status
// filter pills, one card per consignment and "New draft". A card opens the screen its
// status calls for. The route "/exporter/consignments" and the workstation's
// "consignments" view. It reloads at start, on pull to refresh and whenever a screen it
// opened closes; the last list that loaded stays on screen while a reload runs or after
// one failed.
class ExporterConsignmentsScreen : public ConsignmentQueuePage
{
    Q_OBJECT
public:
    explicit ExporterConsignmentsScreen(AppState &state, QWidget *parent = nullptr);
    ~ExporterConsignmentsScreen() override;

    QCoro::Task<> loadRole();
    QCoro::Task<> openConsignment(ConsignmentRecord record);
    QCoro::Task<> openDraftCreator();
    void applyConsignmentUpdate(const QVariantMap &result);
    void setFilter(ConsignmentFilter filter);

    const ConsignmentListModel &model() const { return *m_model; }
    bool isManager() const { return m_isManager; }
    // The painted cards, one row of model() each.
    ConsignmentCardListView *cardList() const { return m_cards; }

protected:
    QList<QWidget *> buildBody() override;
    void readEnded(const ReadEnd &end) override;

private:
    QWidget *buildSummary(const ConsignmentListModel::Counts &counts);
    QWidget *buildFilters(const ConsignmentListModel::Counts &counts);
    QWidget *buildHeader();

    ConsignmentListModel *m_model;
    ConsignmentCardListView *m_cards = nullptr;
    bool m_isManager = false;
};
