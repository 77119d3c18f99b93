#pragma once

#include "services/consignments/consignment_records.h"

#include <QtCore/QList>

#include <qcoro/qcorotask.h>

class AppState;

// The consignment operations of AppState. This build holds the list read the exporter
// dashboard needs; the consignment screens add their operations here. AppState derives
// from this class, so they are called as AppState::<name>.
class AppStateConsignments
{
public:
    // The signed-in exporter organisation's consignments in the backend's order, after
    // the exporter guard ("Exporter consignments"). A single record reply gives a list of
    // one; an element that is not a record fails the read; any other reply is empty.
    QCoro::Task<QList<ConsignmentRecord>> loadExporterConsignments();

protected:
    AppStateConsignments() = default;
    ~AppStateConsignments() = default;

private:
    AppState &consignmentsCore();
};
