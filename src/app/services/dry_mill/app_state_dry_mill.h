#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class AppState;

// The dry-mill operations of AppState. AppState derives from this class, so every
// operation is called as AppState::<name>.
class AppStateDryMill
{
public:
    // The parchment dispatches on their way to the operator's dry mill, in the backend's
    // order (list_incoming_parchment_dispatches with p_limit). A reply that is not a list
    // gives no rows; elements that are not maps are dropped; a `lines` value sent as JSON
    // text is decoded (text that is not JSON gives an empty list). Guard "Incoming
    // parchment"; its StateError and backend failures reach the caller unlogged.
    QCoro::Task<QList<QVariantMap>> loadIncomingParchmentDispatches(int limit = 25);

protected:
    AppStateDryMill() = default;
    ~AppStateDryMill() = default;

private:
    AppState &dryMillCore();
};
