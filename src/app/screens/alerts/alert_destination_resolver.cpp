/*
 * Decides whether the current role may open an alert's tab or named route, and opens it. The
 * navigate method sorts the destination by kind and passes it to navigateTab or navigateNamed,
 * which repeat the role check themselves before acting. A tab change only sets the index in
 * AppState and finishes at once, while a named route keeps its coroutine waiting until the pushed
 * screen closes. A refused check shows a message and gives false.
 */
#include "screens/alerts/alert_destination_resolver.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/time_limit.h"
#include "services/alerts/role_alert_sources.h"
#include "services/app_state.h"
#include "widgets/app_snack_bar.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// The role a known alert route belongs to: every route outside the farmer's, agrovet's and
// exporter's own begins with "/aggregator/".
UserRole alertRouteOwner(const QString &route)
{
    if (route == QLatin1String("/kyc_onboarding") || route == QLatin1String("/harvest_batches"))
        return UserRole::farmer;
    if (route == QLatin1String("/agrovet/register") || route == QLatin1String("/agrovet/credits"))
        return UserRole::agrovet;
    if (route == QLatin1String("/exporter/register") || route == QLatin1String("/exporter/consignment-readiness"))
        return UserRole::exporter;
    // This fallback also catches routes that are not alert routes at all, so the answer counts
    // only after the check in canOpenRoute.
    return UserRole::aggregator;
}

} // namespace

bool AlertDestinationResolver::canNavigate(const AlertDestination &destination) const
{
    if (const auto *tab = std::get_if<TabDestination>(&destination))
        return canOpenTab(tab->tabIndex);
    if (const auto *named = std::get_if<NamedRouteDestination>(&destination))
        return canOpenRoute(named->route);
    return false;
}

bool AlertDestinationResolver::canOpenRoute(const QString &route) const
{
    // Must come before the owner test: an unlisted route would otherwise count as the aggregator's
    // and open for that role.
    if (!AlertSources::knownAlertRoutes().contains(route))
        return false;
    return alertRouteOwner(route) == m_state.currentRole;
}

bool AlertDestinationResolver::canOpenTab(int index) const
{
    // The cases below rely on this range: "index >= 2" means 2 to 4 only because 5 is refused
    // here, and the exporter's case tests nothing further.
    if (index < 0 || index >= kTabsPerRole)
        return false;
    switch (m_state.currentRole) {
    case UserRole::farmer:
    case UserRole::agrovet:
        return index >= 2;
    case UserRole::aggregator:
        return index == 0 || index == 4;
    case UserRole::exporter:
        return true;
    }
    return false;
}

// The destination is taken by value so that it lives in the coroutine's frame; the pointers from
// get_if stay valid across the awaits.
QCoro::Task<bool> AlertDestinationResolver::navigate(QWidget *context, AlertDestination destination)
{
    QPointer<QWidget> guard(context);
    if (!guard)
        co_return false;
    if (const auto *tab = std::get_if<TabDestination>(&destination)) {
        const int index = tab->tabIndex;
        const bool done = co_await navigateTab(context, index);
        co_return done;
    }
    if (const auto *named = std::get_if<NamedRouteDestination>(&destination)) {
        const NamedRouteDestination target = *named;
        const bool done = co_await navigateNamed(context, target);
        co_return done;
    }
    co_return false;
}

QCoro::Task<bool> AlertDestinationResolver::navigateTab(QWidget *context, int index)
{
    if (!canOpenTab(index)) {
        showAccessChanged(context);
        co_return false;
    }
    m_state.setTabIndex(index);
    co_return true;
}

QCoro::Task<bool> AlertDestinationResolver::navigateNamed(QWidget *context, NamedRouteDestination destination)
{
    if (!canOpenRoute(destination.route)) {
        showAccessChanged(context);
        co_return false;
    }
    Navigator *navigator = SafeNavigation::navigatorOf(context);
    if (!navigator)
        co_return false;
    // Told when the opened screen leaves the stack again.
    auto closed = std::make_shared<TimeLimitNotifier>();
    // The coroutine's frame owns the notifier and the callback holds it weakly. If the coroutine
    // is gone when the screen closes, lock gives null and nothing is emitted.
    std::weak_ptr<TimeLimitNotifier> weak = closed;
    const bool pushed = navigator->pushNamed(destination.route, destination.arguments, [weak](const QVariant &) {
        if (auto notifier = weak.lock())
            Q_EMIT notifier->settled();
    });
    // With no screen pushed, no closing would ever end the wait below.
    if (!pushed)
        co_return false;
    co_await qCoro(closed.get(), &TimeLimitNotifier::settled);
    co_return true;
}

void AlertDestinationResolver::showAccessChanged(QWidget *context)
{
    if (!context)
        return;
    AppSnackBar::showMessage(context,
                             QStringLiteral("This alert is no longer available for your current role or access level."),
                             std::chrono::milliseconds(4000));
}
