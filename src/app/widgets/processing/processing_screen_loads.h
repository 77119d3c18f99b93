#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include "widgets/page_load.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;

// The processing screens' loads are the pages' loads.
using ProcessingLoadBase = PageLoadBase;
template <typename T>
using ProcessingLoad = PageLoad<T>;

using ProcessingRowsLoad = ProcessingLoad<QList<QVariantMap>>;

// ProcessingRunsScreenState::lots and QualityReleasesScreenState::lots: the floor's lots.
class ProcessingFloorLotsLoad : public ProcessingRowsLoad
{
    Q_OBJECT
public:
    using ProcessingRowsLoad::ProcessingRowsLoad;
    void reload(AppState &state);
};

// ProcessingWorkbenchScreenState: the floor's lots and the transfer queue, started together.
class ProcessingWorkbenchLoads : public QObject
{
    Q_OBJECT
public:
    explicit ProcessingWorkbenchLoads(QObject *parent = nullptr);
    void reload(AppState &state);
    ProcessingRowsLoad &lots() { return *m_lots; }
    ProcessingRowsLoad &incoming() { return *m_incoming; }

private:
    ProcessingRowsLoad *m_lots;
    ProcessingRowsLoad *m_incoming;
};

// ProcessingStepSheetState::progress: loaded once, when the sheet opens, for the lot's
// aggregate_lot_id; a second start is a programming error (std::logic_error). To see new
// progress the sheet is opened again.
class ProcessingStepProgressLoad : public ProcessingLoad<QVariantMap>
{
    Q_OBJECT
public:
    using ProcessingLoad<QVariantMap>::ProcessingLoad;
    void open(AppState &state, const QVariantMap &lot);
};

// ComplianceDocumentsState: the documents of one processor application.
class ComplianceDocumentsLoad : public ProcessingRowsLoad
{
    Q_OBJECT
public:
    using ProcessingRowsLoad::ProcessingRowsLoad;
    void reload(AppState &state, const QString &processorApplicationId);
};

// ProcessorNotificationsScreenState: its items.
class ProcessorNotificationsLoad : public ProcessingRowsLoad
{
    Q_OBJECT
public:
    using ProcessingRowsLoad::ProcessingRowsLoad;
    void reload(AppState &state);
};

// QuarantinedCoffeeScreenState::lots: the quarantined rejected coffee; run once when the
// screen opens and again for each of its refreshes.
class QuarantinedCoffeeLoad : public ProcessingRowsLoad
{
    Q_OBJECT
public:
    using ProcessingRowsLoad::ProcessingRowsLoad;
    void reload(AppState &state);
};
