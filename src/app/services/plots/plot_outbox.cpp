// The "Plot" outbox kind: a pushed plot is upserted, its commodities are attached and the
// activity ledger records that it went for verification.
#include "services/plots/plot_outbox.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "services/sync/outbox_kinds.h"
#include "theme/palette.h"

namespace PlotOutbox {

namespace {

// The values that the backend row and the local ledger entry have in common. Both are built from
// one instance, so they agree on id, wording and time.
struct PlotSubmission {
    QString id;
    QString description;
    QString details;
    QDateTime at;
};

// After a pushed plot the ledger records that the plot went for verification. No
// satellite or legality check is made on the device, so nothing here claims one. The id
// carries the plot id and the full millisecond time, so two submissions never share it.
PlotSubmission plotSubmission(const QString &plotId, const QString &plotName)
{
    PlotSubmission s;
    s.at = Clock::current().now();
    // Plot P7 submitted at millisecond 5000 gets ACT-EUDR-P7-5000. The clock is read once, so the
    // number in the id is the same moment as the timestamps.
    s.id = QStringLiteral("ACT-EUDR-") + plotId + QLatin1Char('-') + QString::number(s.at.toMSecsSinceEpoch());
    s.description = QStringLiteral("EUDR plot submitted for verification");
    s.details = QStringLiteral("Plot \"") + plotName
        + QStringLiteral("\" was submitted for EUDR verification. No satellite deforestation or legality check has been "
                         "made yet. Compliance status: PENDING VERIFICATION.");
    return s;
}

QJsonObject plotSubmissionRow(const PlotSubmission &s, const QString &phone)
{
    const QString now = s.at.toString(Qt::ISODateWithMs);
    // Null leaves the two verdicts open, where false would say that a check was made and failed.
    // The flag satellite_check_performed can be plainly false, because it states what was done,
    // not what was found.
    QJsonObject compliance{{QStringLiteral("deforestation_free"), QJsonValue::Null},
                           {QStringLiteral("legally_compliant"), QJsonValue::Null},
                           {QStringLiteral("satellite_check_performed"), false},
                           {QStringLiteral("verification_status"), QStringLiteral("PENDING_VERIFICATION")},
                           {QStringLiteral("check_timestamp"), now}};
    return QJsonObject{{QStringLiteral("activity_id"), s.id},
                       {QStringLiteral("farmer_phone"), phone},
                       {QStringLiteral("type"), QStringLiteral("EUDR Audit")},
                       {QStringLiteral("description"), s.description},
                       {QStringLiteral("timestamp"), now},
                       {QStringLiteral("is_synced"), true},
                       {QStringLiteral("details"), s.details},
                       {QStringLiteral("is_eu_compliant"), false},
                       {QStringLiteral("compliance_details"), compliance}};
}

QStringList notCheckedDetails()
{
    return {QStringLiteral("Deforestation-Free: NOT CHECKED"), QStringLiteral("Legally-Compliant: NOT CHECKED")};
}

// Writes the ledger entry to the backend first and to the local store second. If the upsert
// throws, nothing is saved locally, which is why the local item can be marked as synced. The
// strings are taken by value so that they outlive the suspensions; the state is a reference and
// must live until the task ends.
QCoro::Task<> recordPlotSubmission(AppState &state, QString plotId, QString plotName)
{
    const PlotSubmission s = plotSubmission(plotId, plotName);
    const QJsonObject row = plotSubmissionRow(s, state.sessionPhone);
    co_await OutboxKinds::client().from(QStringLiteral("activity_items")).upsert(row).execute();

    ActivityItem item;
    item.activityId = s.id;
    item.type = QStringLiteral("EUDR Audit");
    item.description = s.description;
    item.details = s.details;
    item.timestamp = s.at;
    item.isSynced = true;
    item.isEuCompliant = false;
    // The local item carries display lines in place of the JSON object, and they too must say that
    // nothing was checked.
    item.complianceDetails = notCheckedDetails();
    item.userPhone = state.sessionPhone;
    co_await state.isar().saveActivityItem(item);
}

// Sends one queued plot in a fixed order: the row, its commodities, then the ledger. The
// commodities are attached by plot id, so the row goes first, and the ledger comes last so that a
// failure in the earlier steps leaves no entry claiming a submission. Repeating the upsert on a
// replay writes the same plot again instead of adding a second one.
QCoro::Task<OutboxKinds::Outcome> sendPlot(AppState &state, OutboxEvent event, QJsonObject payload, OutboxKinds::Conflict *)
{
    co_await upsertRow(OutboxKinds::client(), payload);
    QString plotId = OutboxKinds::text(payload, "plot_id");
    // Only a missing key falls back to the event's record id, which must then be present; a key
    // that is there but holds no usable text is not replaced.
    if (!payload.contains(QStringLiteral("plot_id")))
        plotId = event.recordId.value();
    // A replayed plot whose commodities the backend did not attach stays queued.
    if (!co_await state.ensurePlotCommodities(plotId))
        throw std::runtime_error("ensure_plot_commodities failed; the plot stays queued");
    co_await recordPlotSubmission(state, plotId, OutboxKinds::text(payload, "name"));
    co_return OutboxKinds::Outcome::pushed;
}

} // namespace

// The row is taken by value so that the coroutine owns it while suspended. The client is a
// reference and must outlive the task.
QCoro::Task<> upsertRow(SupabaseClient &client, QJsonObject row)
{
    co_await client.from(QStringLiteral("plots")).upsert(row).execute();
}

} // namespace PlotOutbox

void OutboxKindCatalogue::registerPlotKinds()
{
    OutboxKinds::Descriptor plot;
    plot.name = QString::fromLatin1(PlotOutbox::kind);
    plot.look = {QStringLiteral("landscape"), AppTheme::Palette::green700};
    // Only the create action gets a sender, in line with a plot record that is not edited after it
    // is made.
    plot.sends.insert(QString::fromLatin1(OutboxAction::create), PlotOutbox::sendPlot);
    plot.prepareSent = OutboxKinds::dropUserPhone;
    OutboxKinds::add(std::move(plot));
}
