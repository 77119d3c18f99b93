#pragma once

#include "screens/aggregator/home/batch_inspector.h"
#include "services/custody/batch_views.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class BatchCardDelegate;
class BatchDayGroupModel;
class BatchFilterModel;
class BatchListModel;

// The facility's live harvest batches ("/aggregator/batches", the aggregator's second tab
// and the workstation's batches view). Below 800 px of window width a list grouped by day
// under the summary strip and the filter chips; from 800 a workstation of a search and
// filter bar over the batch list and an inspector of the selected batch. The list follows
// AppState; the inspector keeps the last custody history it loaded per batch and loads it
// again only when a batch is selected, on "Retry" or after a resolution.
class BatchManagementScreen : public QWidget
{
    Q_OBJECT
public:
    BatchManagementScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~BatchManagementScreen() override;

    bool embedded() const { return m_embedded; }
    bool isTwoPane() const;
    bool isGated() const;

    BatchFilter filter() const;
    void setFilter(BatchFilter filter);
    QString query() const;
    // As typed into the search field (trimmed for the query).
    void setQuery(const QString &typed);
    const std::optional<QString> &selectedBatchId() const { return m_selected; }
    void selectBatch(const QString &batchId);

    BatchListModel *listModel() const { return m_list; }
    BatchFilterModel *filterModel() const { return m_filtered; }
    BatchDayGroupModel *dayModel() const { return m_days; }
    BatchInspector *inspector() const { return m_inspector; }
    // The last custody history result held for a batch (none before its first load).
    std::optional<BatchCustodyView> custodyOf(const QString &batchId) const;

    QCoro::Task<> showHistory(BatchItem batch);
    QCoro::Task<> resolveBatch(BatchItem batch);
    // Loads the selected batch's custody history again.
    void refreshInspector();

Q_SIGNALS:
    // A custody history load of the inspector ended (for tests).
    void custodyLoaded(const QString &batchId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGate();
    QWidget *buildPhone();
    QWidget *buildDesk();
    QWidget *buildAppBar(QWidget *parent);
    QWidget *buildChips(QWidget *parent, QList<QPushButton *> &chips);
    QWidget *buildSummary(QWidget *parent);
    QListView *buildList(QWidget *parent);
    void syncFromState();
    void applyLayout();
    void shownChanged();
    void correctSelection();
    void setSelected(const std::optional<QString> &batchId);
    void renderInspector();
    void renderChips();
    void renderSummary();
    void placeFab();
    void loadCustody(const QString &batchId);
    QCoro::Task<> runCustodyLoad(QString batchId, quint64 serial);
    const BatchItem *batchOf(const QString &batchId) const;

    AppState &m_state;
    bool m_embedded;
    quint64 m_listener = 0;
    BatchListModel *m_list;
    BatchFilterModel *m_filtered;
    BatchDayGroupModel *m_days;
    BatchCardDelegate *m_delegate;
    std::optional<QString> m_selected;
    QHash<QString, BatchCustodyView> m_custody;
    QHash<QString, quint64> m_custodySerial;
    quint64 m_lastSerial = 0;
    bool m_resolving = false;

    QStackedWidget *m_pages = nullptr;
    // Phone.
    QList<QPushButton *> m_phoneChips;
    QList<QLabel *> m_summaryValues;
    QStackedWidget *m_phoneBody = nullptr;
    QPushButton *m_fab = nullptr;
    // Workstation.
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QList<QPushButton *> m_deskChips;
    QLabel *m_counter = nullptr;
    QStackedWidget *m_deskList = nullptr;
    QListView *m_deskView = nullptr;
    QStackedWidget *m_deskInspector = nullptr;
    BatchInspector *m_inspector = nullptr;
};
