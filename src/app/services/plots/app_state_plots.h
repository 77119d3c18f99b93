#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class AppState;
struct Plot;

// The plot half of AppState: the signed-in farmer's plots, their local-store mapping and
// the one write path of a new plot. AppState derives from this class, so the operations
// are called as AppState::<name>.
class AppStatePlots
{
public:
    // The farmer's plots in load order, new ones at the end. The load, the restore and
    // the lock write it; everyone else reads copies through plots().
    QList<PlotItem> plotList;

    // A copy taken now; later changes of the list do not show in it.
    const QList<PlotItem> plots() const { return plotList; }
    // The sum of the plots' areas in hectares; 0 without plots.
    double totalHectares() const;
    // The first plot with this id, or none.
    std::optional<PlotItem> plotById(const QString &plotId) const;

    // The store record of a plot, owned by the signed-in phone; the store assigns its id.
    Plot mapPlotToIsar(const PlotItem &plot) const;
    // A missing coordinate reads as 0, a missing status as "PENDING_VERIFICATION".
    static PlotItem mapPlotFromIsar(const Plot &record);

    // Stores a new plot as "PENDING_VERIFICATION": in the list at once, in the local store
    // together with its outbox event "Plot" / "CREATE" (one transaction), then on the
    // backend (plots upsert and ensure_plot_commodities), which, when it takes the plot,
    // makes the event unneeded; then logs the "GIS Map" activity and invalidates role
    // alerts. Callers validate the arguments. A local store failure reaches the caller
    // (nothing is sent then).
    QCoro::Task<> addPlot(QString name, QString tenureType, QList<LatLng> points, double area);

    // ensure_plot_commodities for the trimmed id when the backend is active and the app
    // online; a failure is logged and never reaches the caller.
    QCoro::Task<> syncPlotCommoditiesOnServer(QString plotId);
    // The same call, telling whether the backend accepted it (true when nothing was to be
    // done). The write paths use it to keep a plot queued until its commodities are set.
    QCoro::Task<bool> ensurePlotCommodities(QString plotId);

    // "PLOT-", the Unix time in milliseconds, "-" and a secure random number in base 36;
    // drawn again until no plot in memory or in the local store has it.
    QString newPlotId();

    // The backend row of a new plot (also the payload of its outbox event).
    QJsonObject plotRow(const PlotItem &plot) const;

protected:
    AppStatePlots() = default;
    ~AppStatePlots() = default;

private:
    AppState &plotsCore();
    const AppState &plotsCore() const;
};
