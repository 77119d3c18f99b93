/*
 * Builds pages from their registered class name and pushes them on a navigator found from the
 * calling widget. The plain push only reports whether a navigator was there, while the coroutines
 * suspend until the page closes and hand back its result. All class-based openings go through
 * buildPageOfClass(), so an unregistered class ends in a notice page instead of a null widget.
 */
#include "screens/exporter/exporter_page_opening.h"

#include "navigation/navigator_results.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "widgets/kit/kit.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace ExporterPageOpening {

QWidget *buildPageOfClass(const QString &pageClass, const QVariantMap &values, QWidget *parent)
{
    if (QWidget *page = PageRegistry::build(pageClass, values, parent))
        return page;
    // A class the registry does not hold: only a test registers a partial catalogue.
    auto *notice = new QWidget(parent);
    notice->setObjectName(QStringLiteral("exporterUnavailablePage"));
    notice->setProperty("pageClass", pageClass);
    auto *layout = new QVBoxLayout(notice);
    layout->addStretch(1);
    layout->addWidget(Kit::emptyState(QStringLiteral("lock_clock"), QStringLiteral("Not available yet"),
                                      QStringLiteral("This screen is not available in this build."), notice,
                                      QStringLiteral("exporterEmptyState")));
    auto *back = Kit::secondaryButton(QStringLiteral("Go back"), notice);
    back->setObjectName(QStringLiteral("exporterUnavailableBack"));
    QObject::connect(back, &QPushButton::clicked, notice, [notice] {
        if (auto *navigator = qobject_cast<Navigator *>(notice->parentWidget()); navigator && navigator->canPop())
            navigator->pop();
    });
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    // Only a pushed page has somewhere to go back to.
    back->setVisible(false);
    // The navigator cannot know the page until its builder has returned, so the position is asked
    // for from the event loop. Only an index above 0 shows the button: the bottom page, or a
    // notice whose parent is no navigator, keeps it hidden.
    QMetaObject::invokeMethod(
        notice,
        [notice, back] {
            auto *navigator = qobject_cast<Navigator *>(notice->parentWidget());
            back->setVisible(navigator && navigator->indexOf(notice) > 0);
        },
        Qt::QueuedConnection);
    return notice;
}

// True means that something was pushed, which may be the notice for an unregistered class.
bool pushPageOfClass(QWidget *context, const QString &pageClass, const QVariantMap &values)
{
    Navigator *navigator = SafeNavigation::navigatorOf(context);
    if (!navigator)
        return false;
    navigator->pushPage(pageClass, [pageClass, values](QWidget *parent) { return buildPageOfClass(pageClass, values, parent); });
    return true;
}

// The name and the builder come by value because the coroutine frame must own them while it is
// suspended. The context is read only before the wait, so it need not outlive the opened page.
QCoro::Task<QVariant> pushForResult(QWidget *context, QString name, Navigator::PageBuilder builder)
{
    Navigator *navigator = SafeNavigation::navigatorOf(context);
    QCoro::Task<QVariant> task = NavigatorResults::pushForResult(navigator, name, std::move(builder));
    const QVariant result = co_await task;
    co_return result;
}

QCoro::Task<QVariant> pushClassForResult(QWidget *context, QString pageClass, QVariantMap values)
{
    Navigator::PageBuilder builder = [pageClass, values](QWidget *parent) { return buildPageOfClass(pageClass, values, parent); };
    QCoro::Task<QVariant> task = pushForResult(context, pageClass, std::move(builder));
    const QVariant result = co_await task;
    co_return result;
}

// The walk up the parents overwrites its find each time, so with a pane's navigator inside the
// window's, the window's wins. If that one has no "/" route, the application's navigator is taken,
// and the outermost found, possibly null, is the last resort.
Navigator *rootNavigator(QWidget *context)
{
    Navigator *outermost = nullptr;
    for (QWidget *w = context; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            outermost = navigator;
    if (outermost && outermost->hasRoute(QStringLiteral("/")))
        return outermost;
    if (auto *app = qobject_cast<Navigator *>(AppState::instance().navigatorKey))
        return app;
    return outermost;
}

QCoro::Task<QVariant> pushRouteForResult(QWidget *context, QString route)
{
    Navigator *navigator = rootNavigator(context);
    QCoro::Task<QVariant> task = NavigatorResults::pushNamedForResult(navigator, route);
    const QVariant result = co_await task;
    co_return result;
}

} // namespace ExporterPageOpening
