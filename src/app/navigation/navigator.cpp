/*
 * Keeps the stack of pages in two parallel lists: the widgets of the QStackedWidget and the
 * entries that tell how each was built, so that a page can be made again. Pushes go through
 * pushEntry(), which builds and shows the page; pops and replacements go through removeTop(),
 * which hands back the close handler for the caller to run once the new top is in place. Widgets
 * and entries must be added and removed together.
 */
#include "navigation/navigator.h"

#include "widgets/error_display.h"
#include "widgets/toast_widget.h"

#include <QtCore/QDebug>

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    // A notice raised for the window as a whole belongs to the page it was raised over.
    connect(this, &QStackedWidget::currentChanged, this, [this] { ToastWidget::windowPageChanged(window()); });
}

void Navigator::registerRoute(const QString &name, PageFactory factory)
{
    m_routes.insert(name, std::move(factory));
}

QWidget *Navigator::build(const Entry &entry)
{
    // The result is never null: when a page throws, the error view takes its place, so its entry
    // still has a widget and the two lists stay in step.
    try {
        QWidget *page = entry.builder ? entry.builder(this) : m_routes.value(entry.name)(entry.argument, this);
        if (page)
            return page;
        return new QWidget(this); // a missing page is an empty box
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("[UncaughtDisplayError] ") + entry.name + QStringLiteral(": ")
                                    + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[UncaughtDisplayError] ") + entry.name;
    }
    return new ErrorDisplay(this);
}

void Navigator::pushEntry(Entry entry)
{
    QWidget *page = build(entry);
    // A page is first laid out at the size it shows at: at a new widget's default size its
    // layout would wrap and measure every text for a width it never has.
    page->setGeometry(contentsRect());
    const QString name = entry.name;
    m_entries.append(std::move(entry));
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT routeChanged(name);
}

Navigator::ResultHandler Navigator::removeTop()
{
    ResultHandler handler;
    if (QWidget *top = currentWidget()) {
        removeWidget(top);
        // Deleted later, because the call may come from a signal of the page being closed, such as
        // a button's click.
        top->deleteLater();
    }
    if (!m_entries.isEmpty())
        handler = m_entries.takeLast().onClosed;
    return handler;
}

bool Navigator::pushNamed(const QString &name, const QVariant &argument)
{
    if (!m_routes.contains(name))
        return false;
    pushEntry(Entry{name, argument, {}, {}});
    return true;
}

bool Navigator::pushNamed(const QString &name, const QVariant &argument, ResultHandler onClosed)
{
    if (!m_routes.contains(name))
        return false;
    pushEntry(Entry{name, argument, {}, std::move(onClosed)});
    return true;
}

void Navigator::pushPage(const QString &name, PageBuilder builder, ResultHandler onClosed)
{
    pushEntry(Entry{name, {}, std::move(builder), std::move(onClosed)});
}

bool Navigator::replacePage(QWidget *page, const QString &name, PageBuilder builder, ResultHandler onClosed)
{
    // Only the page on top can be replaced; a call for one already covered or closed changes
    // nothing, and its onClosed is dropped uncalled.
    if (!page || page != currentWidget())
        return false;
    const ResultHandler replaced = removeTop();
    pushEntry(Entry{name, {}, std::move(builder), std::move(onClosed)});
    if (replaced)
        replaced(QVariant());
    return true;
}

bool Navigator::pushReplacementNamed(const QString &name, const QVariant &argument)
{
    if (!m_routes.contains(name))
        return false;
    const ResultHandler replaced = removeTop();
    pushNamed(name, argument);
    if (replaced)
        replaced(QVariant());
    return true;
}

bool Navigator::resetTo(const QString &name, const QVariant &argument)
{
    if (!m_routes.contains(name))
        return false;
    // The name was checked first, so an unknown route leaves the old stack standing. The close
    // handlers of the pages dropped here are not called.
    while (count() > 0) {
        QWidget *page = widget(count() - 1);
        removeWidget(page);
        page->deleteLater();
    }
    m_entries.clear();
    return pushNamed(name, argument);
}

void Navigator::pop()
{
    if (!canPop())
        return;
    const ResultHandler handler = removeTop();
    // Removal alone leaves the choice of the next page to QStackedWidget; the last one is the page
    // that was beneath.
    setCurrentIndex(count() - 1);
    Q_EMIT routeChanged(currentRoute());
    if (handler)
        handler(QVariant());
}

void Navigator::popWithResult(const QVariant &result)
{
    if (!canPop())
        return;
    // Read before removeTop(), after which currentRoute() names the page below.
    const QString name = currentRoute();
    const ResultHandler handler = removeTop();
    setCurrentIndex(count() - 1);
    Q_EMIT routeChanged(currentRoute());
    Q_EMIT popped(name, result);
    if (handler)
        handler(result);
}

QString Navigator::currentRoute() const
{
    return m_entries.isEmpty() ? QString() : m_entries.last().name;
}

QStringList Navigator::routeStack() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names.append(entry.name);
    return names;
}

void Navigator::rebuildAll()
{
    // The copy outlives the clear and rebuilds the pages from the bottom up, with the same names,
    // arguments and close handlers. What the old widgets held themselves is lost, and routeChanged
    // is not emitted.
    const QList<Entry> entries = m_entries;
    while (count() > 0) {
        QWidget *page = widget(count() - 1);
        removeWidget(page);
        page->deleteLater();
    }
    m_entries.clear();
    for (const Entry &entry : entries) {
        QWidget *page = build(entry);
        m_entries.append(entry);
        addWidget(page);
    }
    setCurrentIndex(count() - 1);
}
