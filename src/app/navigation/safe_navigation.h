#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

class Navigator;
class QWidget;

// Leaving a screen safely: pop it when a page lies below it, otherwise replace it by a
// named route, so a screen opened as the first route never leaves an empty navigator.
class SafeNavigation
{
public:
    // `context` is any widget of the screen. Does nothing when the screen is gone or is no
    // longer the navigator's current page (a second tap on the same back button).
    static void popOrReplace(QWidget *context, const QString &fallbackRoute = QStringLiteral("/dashboard"),
                             const QVariant &result = {});
    static void popOrPostAuth(QWidget *context);
    // Pops the screen when a page lies below it; otherwise (the only route) nothing
    // happens. Same conditions as popOrReplace; true when it popped.
    static bool maybePop(QWidget *context);
    // Replaces the screen by the named route. Same conditions; true when it was replaced.
    static bool replaceWith(QWidget *context, const QString &route, const QVariant &argument = {});

    // The navigator `context` sits in, else the application's navigator; may be null.
    static Navigator *navigatorOf(QWidget *context);
};
