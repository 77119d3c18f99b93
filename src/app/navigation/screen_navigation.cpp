/*
 * Finds the navigator for a widget through SafeNavigation::navigatorOf and pushes, replaces or
 * pops a page on it. Named routes go to the navigator with their argument, while pushRegistered
 * hands it a builder that asks the page registry for the class.
 */
#include "navigation/screen_navigation.h"

#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "navigation/unavailable_page.h"

namespace ScreenNavigation {

void pushRegistered(QWidget *context, const QString &pageClass, const QVariantMap &values)
{
    Navigator *nav = SafeNavigation::navigatorOf(context);
    if (!nav)
        return;
    // The builder captures the class name and values by copy, so it does not depend on the
    // caller's references staying alive.
    nav->pushPage(pageClass, [pageClass, values](QWidget *parent) -> QWidget * {
        if (QWidget *page = PageRegistry::build(pageClass, values, parent))
            return page;
        // The route is empty because this page was opened by class, not by a route name.
        return new UnavailablePage(QString(), pageClass, parent);
    });
}

void openRoute(QWidget *context, const QString &route, const QVariant &argument)
{
    if (Navigator *nav = SafeNavigation::navigatorOf(context))
        nav->pushNamed(route, argument);
}

void replaceRoute(QWidget *context, const QString &route, const QVariant &argument)
{
    if (Navigator *nav = SafeNavigation::navigatorOf(context))
        nav->pushReplacementNamed(route, argument);
}

void popIfPossible(QWidget *context)
{
    Navigator *nav = SafeNavigation::navigatorOf(context);
    if (nav && nav->canPop())
        nav->pop();
}

} // namespace ScreenNavigation
