// The plot records of AppState and the write path of a new plot.
#include "services/plots/app_state_plots.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/farmer/local_iso_time.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/models/plot.h"
#include "services/plots/boundary_points.h"
#include "services/plots/plot_outbox.h"
#include "services/sync/outbox.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>

Q_LOGGING_CATEGORY(lcPlots, "kavendu.plots")

AppState &AppStatePlots::plotsCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStatePlots::plotsCore() const
{
    return static_cast<const AppState &>(*this);
}

double AppStatePlots::totalHectares() const
{
    double total = 0;
    for (const PlotItem &plot : plotList)
        total += plot.area;
    return total;
}

std::optional<PlotItem> AppStatePlots::plotById(const QString &plotId) const
{
    for (const PlotItem &plot : plotList) {
        if (plot.id == plotId)
            return plot;
    }
    return std::nullopt;
}

Plot AppStatePlots::mapPlotToIsar(const PlotItem &plot) const
{
    Plot record;
    record.plotId = plot.id;
    // PlotItem carries no owner, so the record takes the session's phone; mapping is only right
    // while the plot's own farmer is signed in.
    record.userPhone = plotsCore().sessionPhone;
    record.name = plot.name;
    record.tenureType = plot.tenureType;
    record.area = plot.area;
    // The order of the points must be kept, since each boundary edge runs between neighbouring
    // points.
    for (const LatLng &p : plot.points)
        record.boundaryPoints.append(MapPoint{p.latitude, p.longitude});
    record.verificationStatus = plot.verificationStatus;
    record.submittedAt = plot.submittedAt;
    return record;
}

PlotItem AppStatePlots::mapPlotFromIsar(const Plot &record)
{
    PlotItem plot;
    // Id, name, tenure type and area are required: value() has no fallback for them, unlike the
    // coordinates and the status below.
    plot.id = record.plotId.value();
    plot.name = record.name.value();
    plot.tenureType = record.tenureType.value();
    plot.area = record.area.value();
    for (const MapPoint &p : record.boundaryPoints)
        plot.points.append(LatLng{p.latitude.value_or(0), p.longitude.value_or(0)});
    plot.verificationStatus = record.verificationStatus.value_or(QString::fromLatin1(PlotStatus::pending));
    plot.submittedAt = record.submittedAt;
    return plot;
}

QString AppStatePlots::newPlotId()
{
    AppState &state = plotsCore();
    // While the store is not ready, db is null and the new id is checked against the plots in
    // memory alone.
    IsarDatabase *db = state.isar().isReady() ? state.isar().isar() : nullptr;
    for (;;) {
        const qint64 ms = Clock::current().msecsSinceEpoch();
        // The draw runs from 0 to 2147483646, at most six base 36 digits, and is not padded. At
        // 1700000000000 ms a draw of 36 gives "PLOT-1700000000000-10".
        const quint32 draw = QRandomGenerator::system()->bounded(2147483647u);
        const QString id = QStringLiteral("PLOT-") + QString::number(ms) + QLatin1Char('-')
            + QString::number(draw, 36).toUpper();
        if (plotById(id))
            continue;
        bool stored = false;
        if (db) {
            try {
                // A failed lookup leaves stored false, so the id is accepted after the warning;
                // otherwise a store that keeps failing would hold this loop forever.
                stored = !db->idsWhere<Plot>("plotId", id).isEmpty();
            } catch (const std::exception &error) {
                qCWarning(lcPlots).noquote() << QStringLiteral("[Plots] Could not look the new plot id up: ")
                                                    + QString::fromUtf8(error.what());
            }
        }
        if (!stored)
            return id;
    }
}

// Fit for new plots only: the status is written as pending whatever the item holds, so sending
// this row for a plot already decided would carry the wrong status. The submission time is read
// from the clock at each call, not from the item.
QJsonObject AppStatePlots::plotRow(const PlotItem &plot) const
{
    QJsonObject row;
    row.insert(QStringLiteral("plot_id"), plot.id);
    row.insert(QStringLiteral("farmer_phone"), plotsCore().sessionPhone);
    row.insert(QStringLiteral("name"), plot.name);
    row.insert(QStringLiteral("tenure_type"), plot.tenureType);
    row.insert(QStringLiteral("area"), plot.area);
    row.insert(QStringLiteral("verification_status"), QString::fromLatin1(PlotStatus::pending));
    row.insert(QStringLiteral("submitted_at"), LocalIsoTime::format(Clock::current().now()));
    row.insert(QStringLiteral("boundary_points"), BoundaryPoints::toJson(plot.points));
    return row;
}

// The id is taken by value because the coroutine still uses it after suspending, when a caller's
// temporary may be gone.
QCoro::Task<bool> AppStatePlots::ensurePlotCommodities(QString plotId)
{
    AppState &state = plotsCore();
    const QString id = plotId.trimmed();
    SupabaseClient *client = Backend::client();
    // True here means only that no call was due. Offline or without a client it does not tell that
    // the commodities are attached.
    if (!state.isSupabaseActive() || !state.isOnline || id.isEmpty() || !client)
        co_return true;
    QJsonObject params;
    params.insert(QStringLiteral("p_plot_id"), id);
    try {
        co_await client->rpc(QStringLiteral("ensure_plot_commodities"), params);
    } catch (const std::exception &error) {
        qCWarning(lcPlots).noquote() << QStringLiteral("ensure_plot_commodities RPC failed for ") + plotId
                                            + QStringLiteral(": ") + QString::fromUtf8(error.what());
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AppStatePlots::syncPlotCommoditiesOnServer(QString plotId)
{
    // The result is dropped on purpose: a failure has already been logged, and this entry point
    // has no queue to keep the plot in.
    co_await ensurePlotCommodities(plotId);
}

namespace {

// The plot's direct write; true when the backend took it and attached its commodities.
QCoro::Task<bool> sendPlotDirectly(AppStatePlots *self, PlotItem plot)
{
    SupabaseClient *client = Backend::client();
    if (!client)
        co_return false;
    try {
        co_await PlotOutbox::upsertRow(*client, self->plotRow(plot));
    } catch (const std::exception &error) {
        qCWarning(lcPlots).noquote() << QStringLiteral("Direct plot upload failed, queueing in outbox: ")
                                            + QString::fromUtf8(error.what());
        // False reports the plot as not delivered, so its outbox event stays for a later push. The
        // exception ends here instead of reaching addPlot, whose local save already stands.
        co_return false;
    }
    // A plot whose commodities the backend did not attach stays queued, so the push
    // upserts it again and retries the attachment.
    co_return co_await self->ensurePlotCommodities(plot.id);
}

} // namespace

QCoro::Task<> AppStatePlots::addPlot(QString name, QString tenureType, QList<LatLng> points, double area)
{
    AppState &state = plotsCore();
    PlotItem plot;
    // The id is drawn once and then shared by the list entry, the store record, the outbox event
    // and the backend row, which ties them to one plot.
    plot.id = newPlotId();
    plot.submittedAt = Clock::current().now();
    plot.name = name;
    plot.tenureType = tenureType;
    plot.points = points;
    plot.area = area;
    plot.verificationStatus = QString::fromLatin1(PlotStatus::pending);
    plotList.append(plot);

    IsarService *store = &state.isar();
    Plot record = mapPlotToIsar(plot);
    // The lambda owns its copy of the record and is mutable so that upsertPlot can be given a
    // non-const one. It is run by saveAndSend or saveAndQueue along with the outbox write, so it
    // should hold local store writes only.
    const std::function<void()> records = [store, record]() mutable { store->upsertPlot(record); };
    const OutboxWrite event{QString::fromLatin1(PlotOutbox::kind), plot.id, QString::fromLatin1(OutboxAction::create),
                            plotRow(plot).toVariantMap()};
    // Named, not temporaries of the co_await below (GCC 12 destroys those twice).
    const QList<OutboxWrite> noOtherWrites;
    // Stays empty when the backend is not active: the plot is then stored locally without an
    // outbox event.
    QList<OutboxWrite> queued;
    if (state.isSupabaseActive())
        queued.append(event);
    SupabaseClient *client = Backend::client();
    // Three cases: active, online and with a client, the plot is saved with its event and sent
    // directly; active but offline, it is saved and queued; not active, it is only saved.
    if (state.isSupabaseActive() && state.isOnline && client) {
        AppStatePlots *self = this;
        // The plot is captured by value and passed by value to sendPlotDirectly, so that coroutine
        // works on its own copy across its suspensions and not on the lambda's.
        const std::function<QCoro::Task<bool>()> direct = [self, plot]() { return sendPlotDirectly(self, plot); };
        co_await state.saveAndSend(records, noOtherWrites, event, direct);
    } else {
        co_await state.saveAndQueue(records, queued);
    }

    const QString title = QStringLiteral("Plot submitted for EUDR verification: \"") + name + QLatin1Char('"');
    // The area is printed with two decimals, so 1.5 reads "Area: 1.50 Ha".
    const QString details = QStringLiteral("Area: ") + QString::number(area, 'f', 2) + QStringLiteral(" Ha | Tenure: ")
        + tenureType + QStringLiteral(" | Vertices: ") + QString::number(points.size())
        + QStringLiteral(" | Status: Pending Verification");
    co_await state.addActivity(QStringLiteral("GIS Map"), title, details);

    // The alerts are invalidated before the notification, so listeners that read them in response
    // do not get the ones from before this plot.
    state.invalidateRoleAlerts();
    state.notifyListeners();
}
