#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class SyncHistoryModel;
class SyncListView;
class SyncQueueDelegate;
class SyncQueueModel;
class SyncSpinner;

// Where a user sees what still waits to go out: the queue status, a sync conflict to
// settle, the queued events and unsynced activities (each removable), and the history of
// sync runs. The page is built once; on every change of AppState its texts are set again
// and the lists (models over AppState) insert and remove the rows that changed.
class SyncCenterScreen : public QWidget
{
    Q_OBJECT
public:
    SyncCenterScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~SyncCenterScreen() override;

    bool embedded() const { return m_embedded; }
    // Day and month unpadded, hour and minute padded: 5/3 09:07.
    static QString formatTime(const QDateTime &time);

    // The manual sync of the status card (does nothing while a run is in progress).
    QCoro::Task<> triggerSync();
    bool historyExpanded() const { return m_historyExpanded; }

    SyncQueueModel *queueModel() const { return m_queue; }
    SyncHistoryModel *historyModel() const { return m_history; }

protected:
    void showEvent(class QShowEvent *event) override;

private:
    void buildStatusCard(QWidget *parent);
    void render();
    void renderTopBar();
    void renderConflict();
    void renderHistoryToggle();
    void deleteEvent(qint64 id);
    void deleteActivity(const QString &id, const QString &title);

    AppState &m_state;
    bool m_embedded;
    quint64 m_listener = 0;
    bool m_historyExpanded = false;
    QPushButton *m_back = nullptr;
    QLabel *m_connectionIcon = nullptr;
    QLabel *m_connection = nullptr;
    SyncSpinner *m_spinner = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_statusLine = nullptr;
    QLabel *m_queueChip = nullptr;
    QLabel *m_logsChip = nullptr;
    QVBoxLayout *m_conflictSlot = nullptr;
    QPointer<QFrame> m_conflictPanel;
    QString m_conflictShown; // what the panel shows, to build it again only when that changes
    QPointer<QPushButton> m_useServer;
    QPointer<QPushButton> m_keepPhone;
    QLabel *m_hint = nullptr;
    QFrame *m_allSynced = nullptr;
    SyncQueueModel *m_queue = nullptr;
    SyncQueueDelegate *m_queueDelegate = nullptr;
    SyncListView *m_queueView = nullptr;
    QPushButton *m_historyToggle = nullptr;
    SyncHistoryModel *m_history = nullptr;
    SyncListView *m_historyView = nullptr;
};
