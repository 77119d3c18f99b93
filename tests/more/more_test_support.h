/*
 * Gives tests a detached state signed in under one role, a navigation context that writes requests
 * down as text instead of showing anything, and a way to reduce menu items to their ids. The last
 * two keep the original order, so a test can compare the outcome with a plain string list.
 */
#pragma once

#include "services/app_state.h"
#include "services/more/more_menu_controller.h"

#include <QtCore/QStringList>

#include <memory>

// A detached state signed in as `role`, with that role's enrolment at `status`.
inline std::unique_ptr<AppState> stateFor(UserRole role, const QString &status = QStringLiteral("verified"))
{
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->currentRole = role;
    state->sessionPhone = QStringLiteral("+254700111222");
    state->sessionName = QStringLiteral("Amina Wanjiru");
    state->assignedRoles = {role};
    // Keyed by role name, so an enrolment is found for this role and for no other.
    state->enrollmentsByRole.insert(role.name(), QVariantMap{{QStringLiteral("status"), status}});
    return state;
}

// Records what the controller asked of the screen.
class RecordingNavigation : public MoreNavigationContext
{
public:
    bool isMounted() const override { return mounted; }
    // The body never suspends, so the entry is already in calls when the call returns.
    QCoro::Task<> pushRoute(QString route) override
    {
        calls.append(QStringLiteral("push ") + route);
        co_return;
    }
    QCoro::Task<> showAgrovetGateDialog() override
    {
        calls.append(QStringLiteral("agrovet gate"));
        co_return;
    }
    QCoro::Task<> showAggregatorGateDialog() override
    {
        calls.append(QStringLiteral("aggregator gate"));
        co_return;
    }
    // Read by isMounted() alone: with false here, requests are still recorded.
    bool mounted = true;
    QStringList calls;
};

inline QStringList idsOf(const QList<MoreMenuItem> &items)
{
    QStringList ids;
    for (const MoreMenuItem &m : items)
        ids.append(m.id);
    return ids;
}
