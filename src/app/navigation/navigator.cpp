#include "navigation/navigator.h"

#include "widgets/error_display.h"

#include <QtCore/QDebug>

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

void Navigator::registerRoute(const QString &name, PageFactory factory)
{
    m_routes.insert(name, std::move(factory));
}

QWidget *Navigator::build(const Entry &entry)
{
    try {
        const PageFactory factory = entry.factory ? entry.factory : m_routes.value(entry.name);
        if (QWidget *page = factory(entry.argument, this))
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

bool Navigator::pushNamed(const QString &name, const QVariant &argument)
{
    if (!m_routes.contains(name))
        return false;
    const Entry entry{name, argument};
    QWidget *page = build(entry);
    m_entries.append(entry);
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT routeChanged(name);
    return true;
}

void Navigator::pushPage(const QString &name, PageFactory factory)
{
    const Entry entry{name, {}, std::move(factory)};
    QWidget *page = build(entry);
    m_entries.append(entry);
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT routeChanged(name);
}

bool Navigator::pushReplacementNamed(const QString &name, const QVariant &argument)
{
    if (!m_routes.contains(name))
        return false;
    if (QWidget *top = currentWidget()) {
        removeWidget(top);
        top->deleteLater();
        m_entries.removeLast();
    }
    return pushNamed(name, argument);
}

bool Navigator::resetTo(const QString &name, const QVariant &argument)
{
    if (!m_routes.contains(name))
        return false;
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
    QWidget *top = currentWidget();
    removeWidget(top);
    top->deleteLater();
    m_entries.removeLast();
    setCurrentIndex(count() - 1);
    Q_EMIT routeChanged(currentRoute());
}

void Navigator::popWithResult(const QVariant &result)
{
    if (!canPop())
        return;
    const QString name = currentRoute();
    pop();
    Q_EMIT popped(name, result);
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
