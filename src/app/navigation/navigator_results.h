#pragma once

#include "navigation/navigator.h"

#include <QtCore/QVariant>

#include <qcoro/qcorotask.h>

// Pages opened for a result: push a page built by a factory and wait, without a nested
// event loop, until it leaves the stack. The result is what the page was popped with
// (SafeNavigation::popOrReplace with a result); an invalid value when it was left any
// other way or the navigator went away.
namespace NavigatorResults {

QCoro::Task<QVariant> pushForResult(Navigator *navigator, QString name, Navigator::PageFactory factory);
// The same for a named route; an unknown route gives an invalid value at once.
QCoro::Task<QVariant> pushNamedForResult(Navigator *navigator, QString route, QVariant argument = {});

} // namespace NavigatorResults
