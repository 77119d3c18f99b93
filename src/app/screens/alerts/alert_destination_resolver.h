#pragma once

#include "domain/role_alert.h"

#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// Whether the current role may open an alert's destination, and opening it. Made anew for
// every tap; the role is read at the moment of each check, so a role changed between the
// tap and the navigation is caught by the second check.
class AlertDestinationResolver
{
public:
    explicit AlertDestinationResolver(AppState &state) : m_state(state) {}

    static constexpr int kTabsPerRole = 5;

    bool canNavigate(const AlertDestination &destination) const;
    // A known alert route of the role it belongs to.
    bool canOpenRoute(const QString &route) const;
    // Farmer 2 to 4, aggregator 0 and 4, agrovet 2 to 4, exporter 0 to 4.
    bool canOpenTab(int index) const;

    // Opens the destination from `context`'s screen; gives whether it navigated. A named
    // route is awaited until its screen is closed again.
    QCoro::Task<bool> navigate(QWidget *context, AlertDestination destination);
    QCoro::Task<bool> navigateTab(QWidget *context, int index);
    QCoro::Task<bool> navigateNamed(QWidget *context, NamedRouteDestination destination);
    // "This alert is no longer available for your current role or access level." (4 s).
    static void showAccessChanged(QWidget *context);

private:
    AppState &m_state;
};
