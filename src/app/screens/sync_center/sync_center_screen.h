#pragma once

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QLabel;
class QVBoxLayout;
class SyncSpinner;

// Where a user sees what still waits to go out: the queue status, a sync conflict to
// settle, the queued events and unsynced activities (each removable), and the history of
// sync runs. Rebuilt from AppState on every change.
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

protected:
    void showEvent(class QShowEvent *event) override;

private:
    void render();
    void renderTopBar();
    void deleteEvent(qint64 id);
    void deleteActivity(const QString &id, const QString &title);

    AppState &m_state;
    bool m_embedded;
    quint64 m_listener = 0;
    bool m_historyExpanded = false;
    bool m_manualRunActive = false;
    class QPushButton *m_back = nullptr;
    QLabel *m_connection = nullptr;
    QVBoxLayout *m_body = nullptr;
    SyncSpinner *m_spinner = nullptr;
};
