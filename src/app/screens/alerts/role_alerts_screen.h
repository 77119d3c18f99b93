#pragma once

#include "domain/role_alert.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AlertListModel;
class AppState;
class QAbstractItemView;
class RoleAlertsController;

// The current role's alerts in two sections, the actions that need the user and the
// updates, with why the list may be old (the stale banner) or incomplete (one card per
// failed source). The page of "/alerts" has a title bar with "Mark all read" and a refresh
// button; embedded in a desktop workstation it has none. Everything shown is the alerts
// controller's; the screen keeps nothing of its own.
class RoleAlertsScreen : public QWidget
{
    Q_OBJECT
public:
    RoleAlertsScreen(AppState &state, bool embedded, QWidget *parent = nullptr);

    bool embedded() const { return m_embedded; }
    static constexpr int kMaxContentWidth = 1040;

    // Opens the alert's destination when the role may, marks an unread event read once the
    // user is back, and refreshes; otherwise says the alert is no longer available.
    QCoro::Task<> openAlert(RoleAlertItem item);

    AlertListModel *actionsModel() const { return m_actionsModel; }
    AlertListModel *updatesModel() const { return m_updatesModel; }
    QAbstractItemView *actionsView() const { return m_actionsView; }
    QAbstractItemView *updatesView() const { return m_updatesView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildTitleBar(QVBoxLayout *column);
    QWidget *buildList();
    void render();
    void renderErrors(const QList<AlertSourceError> &errors);
    void refreshWithForce();
    void openIndex(QAbstractItemView *view, const QModelIndex &index);

    AppState &m_state;
    RoleAlertsController &m_controller;
    bool m_embedded;
    bool m_firstShown = false;

    QPushButton *m_markAllRead = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    QFrame *m_staleBanner = nullptr;
    QLabel *m_staleText = nullptr;
    QWidget *m_errors = nullptr;
    QVBoxLayout *m_errorsColumn = nullptr;
    AlertListModel *m_actionsModel = nullptr;
    AlertListModel *m_updatesModel = nullptr;
    QAbstractItemView *m_actionsView = nullptr;
    QAbstractItemView *m_updatesView = nullptr;
    QLabel *m_noActions = nullptr;
    QLabel *m_noUpdates = nullptr;
    QWidget *m_allClear = nullptr;
};
