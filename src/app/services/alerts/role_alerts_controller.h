#pragma once

#include "domain/role_alert.h"

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class Preferences;
class RoleAlertsCache;

// The signed-in user's alerts for the current scope: reloads when the alert revision or
// the scope of the state changes (never on a timer), keeps a copy on the device for
// restarts and offline periods, and marks events read. One per AppState, made on first
// use (AppState::roleAlertsController); the alerts screen and the header button render
// from it and follow changed().
class RoleAlertsController : public QObject
{
    Q_OBJECT
public:
    // Takes the current scope, listens to the state and starts reading the cached load;
    // the caller starts the first refresh.
    explicit RoleAlertsController(AppState &state);
    ~RoleAlertsController() override;

    const RoleAlertsLoadResult &result() const { return m_result; }
    bool isLoading() const { return m_isLoading; }
    const AlertScope &scope() const { return m_scope; }
    int badgeCount() const { return countAlertsForBadge(m_result.items); }
    QString badgeLabel() const { return formatAlertBadgeCount(badgeCount()); }

    // Loads the current scope. Without `force` nothing happens while a load runs.
    QCoro::Task<> refresh(bool force = false);
    // Switches to `scope` at once, shows its empty list and loads it; a load of the old
    // scope still running is dropped when it ends.
    void invalidateScope(AlertScope scope);
    // Marks one event read at the backend and in the list; an action, an event without its
    // id or a failing backend call changes nothing (and shows nothing).
    QCoro::Task<> markEventRead(RoleAlertItem item);
    // Marks every unread event of the list as it stands now, one after another.
    QCoro::Task<> markAllEventsRead();

    // The state's own controller ends with the state, whose listeners are gone by then.
    void markOwnedByState() { m_ownedByState = true; }

Q_SIGNALS:
    void changed();

private:
    void onStateChanged();
    QCoro::Task<> applyCachedAtCreation(AlertScope scope);
    QCoro::Task<> runRefresh();
    QCoro::Task<bool> markAtBackend(RoleAlertItem item);
    Preferences &preferences() const;
    void notify();

    AppState &m_state;
    AlertScope m_scope;
    RoleAlertsLoadResult m_result;
    bool m_isLoading = false;
    std::optional<int> m_activeGeneration;
    int m_scopeGeneration = 0;
    quint64 m_loadSerial = 0;
    // A load stored its result: the cached copy read at creation no longer applies.
    bool m_loadStored = false;
    // What the state listener last saw.
    AlertScope m_listenedScope;
    int m_listenedRevision = 0;
    quint64 m_listenerId = 0;
    bool m_ownedByState = false;
};
