#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

class QWidget;

// Opening and leaving pages from any widget of a screen, through the navigator it sits in
// (SafeNavigation::navigatorOf). Each does nothing when there is no navigator.
namespace ScreenNavigation {

// Pushes the registered page of `pageClass` built from `values` (the unavailable page when
// the registry has none) as a page of its own.
void pushRegistered(QWidget *context, const QString &pageClass, const QVariantMap &values = {});
// Opens a named route on top.
void openRoute(QWidget *context, const QString &route, const QVariant &argument = {});
// Replaces the screen by a named route.
void replaceRoute(QWidget *context, const QString &route, const QVariant &argument = {});
// Pops the screen when a page lies below it.
void popIfPossible(QWidget *context);

} // namespace ScreenNavigation
