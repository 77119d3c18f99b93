#pragma once

#include "domain/user_role.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class RoleAlertsController;

// The role alerts half of AppState: the one signal that alert sources changed, the reads
// and marks of the unified notification feed, and the process's one alerts controller.
// AppState derives from this class.
class AppStateAlerts
{
public:
    // Raises AppState::alertRevision and AppState::workspaceRevision by one, asks for the
    // processing-hub counters to be refreshed and notifies. Never fails.
    void invalidateRoleAlerts();

    // The unified feed for `legacySource` ("farmer_intake_events", "processor_notifications"):
    // empty without a backend or offline (no call); else "list_role_notification_events"
    // with p_role, p_legacy_source and p_limit. A backend error, or an answer that is not a
    // list of maps, is thrown.
    QCoro::Task<QList<QVariantMap>> loadRoleNotificationEvents(QString legacySource, int limit, UserRole role);
    // "pending_credit_requests" of "get_agrovet_role_alert_counts" for an online agrovet
    // operator, else 0. Never throws: a failure is logged and gives 0.
    QCoro::Task<int> loadAgrovetPendingCreditAlertCount();
    // Whether the farmer still has to complete KYC (the farmer KYC alert).
    bool needsFarmerKycOnboardingAlert() const;

    // "mark_role_notification_event_read", then invalidateRoleAlerts. No online check; a
    // backend error is thrown and nothing is invalidated.
    QCoro::Task<> markRoleNotificationEventRead(QString notificationEventId);
    // The unified event id of a legacy row (feed of that source, limit 50, current role);
    // none when no row matches or on a failure (logged).
    QCoro::Task<std::optional<QString>> lookupUnifiedNotificationEventId(QString legacyId, QString legacySource);
    // A farmer marks through the unified feed (fails when the event is not found there);
    // other roles call "mark_farmer_intake_event_read". Backend errors are thrown.
    QCoro::Task<> markFarmerIntakeEventRead(QString eventId);

    // Forgets the role alerts cached on this device (the preferences of the state, else the
    // platform's); nothing without preferences.
    void clearRoleAlertsCache();

    // The one alerts controller of this state, made (and its first load started) on first
    // use and kept for the life of the state.
    RoleAlertsController &roleAlertsController();
    bool hasRoleAlertsController() const { return m_roleAlertsController != nullptr; }

protected:
    AppStateAlerts();
    ~AppStateAlerts();

private:
    AppState &alertsCore();
    const AppState &alertsCore() const;

    std::unique_ptr<RoleAlertsController> m_roleAlertsController;
};
