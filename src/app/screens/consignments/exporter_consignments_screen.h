#pragma once

#include "screens/consignments/consignment_list_model.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class ConsignmentCardListView;
class ExporterListView;

// The exporter organisation's consignments: an overview of counts by status, status
// filter pills, one card per consignment and "New draft". A card opens the screen its
// status calls for. The route "/exporter/consignments" and the workstation's
// "consignments" view. It reloads at start, on pull to refresh and whenever a screen it
// opened closes; the last list that loaded stays on screen while a reload runs or after
// one failed.
class ExporterConsignmentsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterConsignmentsScreen(AppState &state, QWidget *parent = nullptr);
    ~ExporterConsignmentsScreen() override;

    // Starts a new read and returns at once; the newest read decides what the body shows.
    void reload();
    QCoro::Task<> loadRole();
    QCoro::Task<> openConsignment(ConsignmentRecord record);
    QCoro::Task<> openDraftCreator();
    void applyConsignmentUpdate(const QVariantMap &result);
    void setFilter(ConsignmentFilter filter);

    const ConsignmentListModel &model() const { return *m_model; }
    bool isManager() const { return m_isManager; }
    bool isLoading() const { return m_loading; }
    ExporterListView *listView() const { return m_list; }
    // The painted cards, one row of model() each.
    ConsignmentCardListView *cardList() const { return m_cards; }

Q_SIGNALS:
    // A read finished (success or failure) and the body shows its outcome.
    void reloaded();

private:
    QCoro::Task<> runRead(quint64 generation);
    void render();
    QList<QWidget *> buildBody();
    QWidget *buildSummary(const ConsignmentListModel::Counts &counts);
    QWidget *buildFilters(const ConsignmentListModel::Counts &counts);
    QWidget *buildHeader();

    AppState &m_state;
    ConsignmentListModel *m_model;
    ExporterListView *m_list = nullptr;
    ConsignmentCardListView *m_cards = nullptr;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0; // the read whose list the model holds
    bool m_loading = false;
    bool m_loadedOnce = false; // some read has finished with a list
    QString m_error;            // the newest read's failure
    bool m_isManager = false;
};
