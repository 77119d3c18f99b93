#pragma once

#include "services/dispatch/dispatch_history_view.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

class AppState;
class DispatchCardDelegate;
class DispatchHistoryFilterModel;
class DispatchHistoryModel;
class PageStateStack;

// The outbound dispatches of the operator's facility with their waybills: a search, three
// status filters, a summary of what is shown and one card per dispatch with its waybill
// download and QR pass. Reached by "/aggregator/dispatch-history" (with an app bar) and
// embedded as the aggregator workstation's dispatch history view. It only reads.
class DispatchHistoryScreen : public QWidget
{
    Q_OBJECT
public:
    DispatchHistoryScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~DispatchHistoryScreen() override;

    bool embedded() const { return m_embedded; }
    DispatchHistoryModel *historyModel() const { return m_model; }
    DispatchHistoryFilterModel *filteredModel() const { return m_filtered; }
    QListView *listView() const { return m_list; }
    DispatchCardDelegate *cardDelegate() const { return m_delegate; }

    // Starts a new load; the filter and the query stay.
    void reload();
    void setStatusFilter(DispatchHistoryView::StatusFilter filter);
    QCoro::Task<> downloadWaybillPdf(DispatchRecord record);
    QCoro::Task<> showQrDialog(DispatchRecord record);

Q_SIGNALS:
    // The last started load ended (rows shown or the error view).
    void loadFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> runLoad(quint64 serial);
    void showRows(const QList<DispatchRecord> &rows);
    void showFailure(const std::exception_ptr &error);
    void renderList();

    AppState &m_state;
    bool m_embedded;
    quint64 m_loadSerial = 0;
    bool m_hasRows = false;
    DispatchHistoryModel *m_model;
    DispatchHistoryFilterModel *m_filtered;
    DispatchCardDelegate *m_delegate;
    QPushButton *m_back = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_filterChips;
    PageStateStack *m_pages = nullptr;
    QWidget *m_listPage = nullptr;
    QLabel *m_summaryCount = nullptr;
    QLabel *m_summaryTotal = nullptr;
    QListView *m_list = nullptr;
};
