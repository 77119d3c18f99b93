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
    // A page that has no named route (the detail of one record, a wizard) and what its
    // opener does with the value it is closed with (invalid when it was left without one,
    // replaced or popped).
    using PageBuilder = std::function<QWidget *(QWidget *parent)>;
    using ResultHandler = std::function<void(const QVariant &result)>;

    explicit Navigator(QWidget *parent = nullptr);

    void registerRoute(const QString &name, PageFactory factory);
    bool hasRoute(const QString &name) const { return m_routes.contains(name); }

    // Opens `name` on top; an unknown name opens nothing and returns false.
    bool pushNamed(const QString &name, const QVariant &argument = {});
    // The same, and `onClosed` runs once when that page leaves the stack.
    bool pushNamed(const QString &name, const QVariant &argument, ResultHandler onClosed);
    bool pushReplacementNamed(const QString &name, const QVariant &argument = {});
    // Opens a page built by `builder` on top, named `name` in the route stack. The builder
    // is kept: a language switch builds the page again. `onClosed` runs once, when the
    // page leaves the stack (popWithResult gives its value).
    void pushPage(const QString &name, PageBuilder builder, ResultHandler onClosed = {});
    // Puts a page built by `builder` in place of `page` (which must be the top page); the
    // replaced page's opener is told it closed without a result. False when `page` is
    // not the top page.
    bool replacePage(QWidget *page, const QString &name, PageBuilder builder, ResultHandler onClosed = {});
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
        PageBuilder builder;     // pages without a route
        ResultHandler onClosed;
    };
    QWidget *build(const Entry &entry);
    void pushEntry(Entry entry);
    // Removes the top page and entry; gives the entry's result handler.
    ResultHandler removeTop();

    QHash<QString, PageFactory> m_routes;
    QList<Entry> m_entries;
};
