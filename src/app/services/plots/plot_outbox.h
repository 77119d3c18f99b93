#pragma once

#include <QtCore/QJsonObject>

#include <qcoro/qcorotask.h>

class SupabaseClient;

// The plot's outbox kind: a new plot's row waits under it until the backend takes it.
namespace PlotOutbox {

// The stored kind name of a queued plot.
inline constexpr char kind[] = "Plot";

// Writes the plot's row (AppStatePlots::plotRow) to the backend's plots; the direct write
// and the push both send it through here.
QCoro::Task<> upsertRow(SupabaseClient &client, QJsonObject row);

} // namespace PlotOutbox
