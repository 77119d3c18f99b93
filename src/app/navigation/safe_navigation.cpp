#include "navigation/safe_navigation.h"

#include "navigation/navigator.h"
#include "services/app_state.h"

#include <QtCore/QDebug>

namespace {

// The navigator page holding `context`, or null when `context` is not inside `navigator`.
QWidget *pageOf(QWidget *context, const Navigator *navigator)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (navigator->indexOf(w) >= 0)
            return w;
        if (w == navigator)
            return nullptr;
    }
    return nullptr;
}

bool isInside(QWidget *context, const Navigator *navigator)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (w == navigator)
            return true;
    }
    return false;
}

} // namespace

Navigator *SafeNavigation::navigatorOf(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return qobject_cast<Navigator *>(AppState::instance().navigatorKey);
}

namespace {

// The navigator that may act for `context`'s screen: none when the screen is gone or is no
// longer the navigator's current page. A page already popped (or being replaced) keeps its
// parent until it is deleted; acting for it again would leave the page below it.
Navigator *actingNavigator(QWidget *context)
{
    if (!context)
        return nullptr;
    Navigator *navigator = SafeNavigation::navigatorOf(context);
    if (!navigator)
        return nullptr;
    if (isInside(context, navigator) && context != navigator) {
        QWidget *page = pageOf(context, navigator);
        if (!page || page != navigator->currentWidget())
            return nullptr;
    }
    return navigator;
}

} // namespace

bool SafeNavigation::maybePop(QWidget *context)
{
    Navigator *navigator = actingNavigator(context);
    if (!navigator || !navigator->canPop())
        return false;
    navigator->pop();
    return true;
}

bool SafeNavigation::replaceWith(QWidget *context, const QString &route, const QVariant &argument)
{
    Navigator *navigator = actingNavigator(context);
    return navigator && navigator->pushReplacementNamed(route, argument);
}

void SafeNavigation::popOrReplace(QWidget *context, const QString &fallbackRoute, const QVariant &result)
{
    Navigator *navigator = actingNavigator(context);
    if (!navigator)
        return;
    if (navigator->canPop()) {
        navigator->popWithResult(result);
        return;
    }
    if (!navigator->pushReplacementNamed(fallbackRoute))
        qWarning().noquote() << QStringLiteral("[SafeNavigation] unknown fallback route ") + fallbackRoute;
}

void SafeNavigation::popOrPostAuth(QWidget *context)
{
    popOrReplace(context, QStringLiteral("/post_auth_router"));
}
