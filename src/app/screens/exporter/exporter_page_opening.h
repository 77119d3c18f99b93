#pragma once

#include "navigation/navigator.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class QWidget;

// How exporter screens open other screens as pages: on the nearest navigator (the
// workstation pane's on desktop, the window's over the tabs on mobile), by page class so
// screens of other areas open once their area registers them.
namespace ExporterPageOpening {

// The registered page of the class, or a "not available" notice when the registry holds
// none (a test that registers its own pages).
QWidget *buildPageOfClass(const QString &pageClass, const QVariantMap &values, QWidget *parent);
// Pushes the page of the class; false when there is no navigator.
bool pushPageOfClass(QWidget *context, const QString &pageClass, const QVariantMap &values = {});
// Pushes a page built by `builder` and waits for the result it is closed with.
QCoro::Task<QVariant> pushForResult(QWidget *context, QString name, Navigator::PageBuilder builder);
QCoro::Task<QVariant> pushClassForResult(QWidget *context, QString pageClass, QVariantMap values = {});

// The window's navigator (the outermost around `context`, else the application's): named
// routes and the lock live there, not in the workstation pane.
Navigator *rootNavigator(QWidget *context);
// Opens a named route over the whole window and waits for its result.
QCoro::Task<QVariant> pushRouteForResult(QWidget *context, QString route);

} // namespace ExporterPageOpening
