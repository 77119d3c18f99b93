#pragma once

#include "navigation/navigator.h"

#include <QtCore/QVariant>

#include <qcoro/qcorotask.h>

// Pages opened for a result, awaited without a nested event loop: push a page (or a
// named route) and wait until it leaves the stack. The result is what it was popped with
// (SafeNavigation::popOrReplace with a result); an invalid value when it was left any
// other way, cleared away (a lock resets the stack) or its navigator went away.
namespace NavigatorResults {

QCoro::Task<QVariant> pushForResult(Navigator *navigator, QString name, Navigator::PageBuilder builder);
QCoro::Task<QVariant> pushNamedForResult(Navigator *navigator, QString route, QVariant argument = {});

} // namespace NavigatorResults
