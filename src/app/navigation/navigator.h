#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtWidgets/QStackedWidget>

#include <functional>

// The page stack of the window: named routes with an argument, push, pop and replace.
// A page whose factory fails shows the neutral error display in its place.
class Navigator : public QStackedWidget
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(const QVariant &argument, QWidget *parent)>;

    explicit Navigator(QWidget *parent = nullptr);

    void registerRoute(const QString &name, PageFactory factory);
    bool hasRoute(const QString &name) const { return m_routes.contains(name); }

    // Opens `name` on top; an unknown name opens nothing and returns false.
    bool pushNamed(const QString &name, const QVariant &argument = {});
    bool pushReplacementNamed(const QString &name, const QVariant &argument = {});
    // Opens a page no route names, built by `factory` (again on rebuildAll), as `name`.
    // Returns the page.
    QWidget *pushPage(const QString &name, PageFactory factory, const QVariant &argument = {});
    // Clears the stack and opens `name` as its only page.
    Q_INVOKABLE bool resetTo(const QString &name, const QVariant &argument = {});
    bool canPop() const { return count() > 1; }
    void pop();
    // Pops the top page and hands `result` to whoever listens to popped().
    void popWithResult(const QVariant &result);

    QString currentRoute() const;
    QStringList routeStack() const;

    // Builds every open page again (a language switch).
    void rebuildAll();

Q_SIGNALS:
    void routeChanged(const QString &name);
    // A page left by popWithResult(): its route name and the result it returned.
    void popped(const QString &name, const QVariant &result);
    // Every page that leaves the stack (popped, replaced, cleared or rebuilt), with the
    // result it was popped with (an invalid value when none). The page is deleted later.
    void pageLeft(QWidget *page, const QVariant &result);

private:
    struct Entry {
        QString name;
        QVariant argument;
        PageFactory factory; // empty: the route's
    };
    QWidget *build(const Entry &entry);
    void open(const Entry &entry);
    void removePage(QWidget *page, const QVariant &result);
    void popTop(const QVariant &result, bool announce);

    QHash<QString, PageFactory> m_routes;
    QList<Entry> m_entries;
};
