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
    // Opens a screen that has no named route of its own as a page, built by `factory`;
    // `name` (the page class) stands for it in the route stack.
    void pushPage(const QString &name, PageFactory factory);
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

private:
    struct Entry {
        QString name;
        QVariant argument;
        PageFactory factory; // pages without a route; empty for routes
    };
    QWidget *build(const Entry &entry);

    QHash<QString, PageFactory> m_routes;
    QList<Entry> m_entries;
};
