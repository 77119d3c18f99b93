#pragma once

#include <QtCore/QString>

class AppState;
namespace RouteTable {
struct Gate;
}

// The processing access decision of a gated route: the approval lock first (for pages
// that need an approved processor application), then the access kind, through the
// access getters of AppState.
namespace ProcessingAccess {

enum class Outcome { open, approvalLock, denied };

Outcome decide(const AppState &state, const RouteTable::Gate &gate);
// The gate of the named route; none for a route without a processing gate.
const RouteTable::Gate *gateOfRoute(const QString &route);

// "Ask your facility manager for " + the phrase + "."
QString accessPhrase(const QString &access);
struct LockTexts
{
    QString icon;
    QString heading;
    QString body;
    QString button;
};
LockTexts approvalLockTexts(const QString &processorApplicationStatus);

} // namespace ProcessingAccess
