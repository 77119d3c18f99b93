#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;

// One read of the exporter's inventory lines: the lines in backend order, or the failure
// that ended the read (then there are no lines).
struct ExporterInventoryRead
{
    QList<QVariantMap> lines;
    std::exception_ptr failure;
};

// Reads the exporter's inventory for `page`. Completes with nothing when the page is gone
// by the time the read comes back, so the page returns without touching its members;
// otherwise the page is still there when its await resumes.
QCoro::Task<std::optional<ExporterInventoryRead>> readExporterInventory(AppState &state, QPointer<QObject> page);

// The same read keeping only the lines whose status is "available", the ones a blend can
// draw on.
QCoro::Task<std::optional<ExporterInventoryRead>> readAvailableExporterInventory(AppState &state,
                                                                                 QPointer<QObject> page);
