#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

class Navigator;
class QWidget;

// The fixed table of named routes: every screen other code opens by name is reached
// through it. A route reads its argument by one rule and may wrap its page in a gate.
namespace RouteTable {

enum class ArgumentRule {
    none,
    receiveProduceMode,     // a ReceiveProduceMode, else walkin
    copiedMap,              // any map, copied; else no map
    outturnStatements,      // "aggregate_lot_id" text, "open_detail" exactly true
    incomingParchmentTab,   // "tab" when it is an integer, else 0
    gradeDispatch,          // "dispatching_facility_id" and "_name" as texts
    hubIncomingGreen,       // "receiving_facility_id", or a text argument as that id
    exportGradeDispatch,    // as gradeDispatch plus "initial_lot_ids"
    requiredConsignmentId,  // required: the argument's text form
    searchText,             // a text argument, trimmed, as "initialSearch" when not blank
    rawArgument,            // the argument as it was given, as "routeArgument"
};

enum class GateKind { none, processing, agrovetActivity };

struct Gate {
    GateKind kind = GateKind::none;
    QString access;             // processing: manager, processing, quality, millDispatch, gradeDispatch
    bool openToNonStaff = false;
    bool approvalRequired = false;
    QString featureLabel;       // agrovet activity gate
};

struct RouteEntry {
    QString name;
    QString page;              // the page class the route opens
    QVariantMap fixedValues;   // construction values of the page (mode, tab, flow...)
    ArgumentRule argument = ArgumentRule::none;
    Gate gate;
};

// What a builder hands to its page: the fixed values plus what the argument gave. A
// non-empty refusal means the page cannot be built from this argument (it says why, for
// the log).
struct BuiltArguments {
    QVariantMap values;
    QString refusal;
};

const QList<RouteEntry> &entries();
const RouteEntry *find(const QString &name);

// Applies the route's argument rule. Wrongly typed arguments give the rule's defaults.
BuiltArguments buildArguments(const RouteEntry &entry, const QVariant &argument);

// Routes whose page is built in this application (the others open the unavailable page).
bool isPageAvailable(const QString &name);

// Builds the page of a gated route inside its gate. The role shell installs it (its page
// host decides the processing and agrovet activity gates); without one a gated route
// opens its page ungated.
using GatedPageFactory = std::function<QWidget *(const RouteEntry &entry, const QVariantMap &values, QWidget *parent)>;
void setGatedPageFactory(GatedPageFactory factory);

// Registers every route on the navigator.
void registerAll(Navigator &navigator);

} // namespace RouteTable
