/*
 * Runs plots through AppState against a fake backend and a local store, then checks what each
 * submission leaves behind: the state's lists, the backend's rows, the outbox and the activity
 * log. The fixture signs in before each test, so a plot goes straight to the backend unless
 * isOnline is cleared or a reply is set to fail; in those cases it must turn up in the outbox.
 * Reading works the other way round, from stored records and JSON back into the state's own types.
 * The boundary format test needs no fixture, as it works on values alone.
 */
#include "farmer_fixture.h"
#include "services/app_state.h"
#include "services/plots/boundary_points.h"
#include "support/log_capture.h"

#include <QtCore/QRegularExpression>

namespace {

class PlotsTest : public FarmerFixture
{
protected:
    void SetUp() override
    {
        FarmerFixture::SetUp();
        signInToBackend();
    }
    // Four distinct corners with the first not repeated at the end. The vertex count of 4 in the
    // activity text and in the queued payload rests on this.
    const QList<LatLng> square{LatLng{-0.41, 36.95}, LatLng{-0.42, 36.95}, LatLng{-0.42, 36.96}, LatLng{-0.41, 36.96}};
};

TEST_F(PlotsTest, OnlineThePlotIsUpsertedItsCommoditiesAttachedAndTheMappingLogged)
{
    int notified = 0;
    state->addListener([&] { ++notified; });
    runTask(state->addPlot(QStringLiteral("River field"), QStringLiteral("Owner"), square, 1.5));
    ASSERT_EQ(state->plots().size(), 1);
    const PlotItem plot = state->plots().first();
    EXPECT_EQ(plot.verificationStatus, QStringLiteral("PENDING_VERIFICATION"));
    // Exact equality works because the fixture's clock stands still until a test advances it, so
    // reading it after the submission gives the same instant.
    EXPECT_EQ(plot.submittedAt, std::optional<QDateTime>(clock().now()));
    const QList<QJsonObject> &rows = m_backend.table(QStringLiteral("plots")).rows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first();
    EXPECT_EQ(row.value("plot_id").toString(), plot.id);
    EXPECT_EQ(row.value("farmer_phone").toString(), kGrowerPhone);
    EXPECT_EQ(row.value("tenure_type").toString(), QStringLiteral("Owner"));
    EXPECT_EQ(row.value("area").toDouble(), 1.5);
    EXPECT_EQ(row.value("verification_status").toString(), QStringLiteral("PENDING_VERIFICATION"));
    EXPECT_EQ(row.value("submitted_at").toString(), QStringLiteral("2026-03-04T09:05:00.000"));
    EXPECT_EQ(BoundaryPoints::fromJson(row.value("boundary_points")), square);
    // The commodity call is made once, for the id that was just upserted.
    EXPECT_EQ(ensuredPlots, QStringList{plot.id});
    const QList<OutboxEvent> events = queued();
    // A direct upload leaves no plot event to retry. The count is limited to the Plot table, so
    // events of other tables would not disturb it.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const OutboxEvent &e) { return e.tableName.value() == QLatin1String("Plot"); }), 0);
    const ActivityEntry mapped = state->activities().first();
    EXPECT_EQ(mapped.type, QStringLiteral("GIS Map"));
    EXPECT_EQ(mapped.title, QStringLiteral("Plot submitted for EUDR verification: \"River field\""));
    // The area is written with two decimals, so 1.5 becomes 1.50, and the status appears in
    // readable words instead of the stored constant.
    EXPECT_EQ(mapped.details, QStringLiteral("Area: 1.50 Ha | Tenure: Owner | Vertices: 4 | Status: Pending Verification"));
    // A lower bound, so that addPlot may notify its listeners more than once.
    EXPECT_GE(notified, 1);
    EXPECT_DOUBLE_EQ(state->totalHectares(), 1.5);
    // The plot is kept in the local store too, even though the backend already has it.
    EXPECT_EQ(runTask(store->getPlotsForPhoneVariations({kGrowerPhone})).size(), 1);
}

TEST_F(PlotsTest, OfflineAndAFailedUpsertEndTheSameWayInTheOutbox)
{
    // Without a connection neither the upsert nor the commodity call is tried, which the two
    // checks after this submission show.
    state->isOnline = false;
    runTask(state->addPlot(QStringLiteral("Offline"), QStringLiteral("Leased"), square, 0.8));
    EXPECT_TRUE(m_backend.table(QStringLiteral("plots")).rows().isEmpty());
    EXPECT_TRUE(ensuredPlots.isEmpty());

    state->isOnline = true;
    // The failure is tied to the plots path. The task must still end normally, with the error
    // turned into a log line and an outbox event.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/plots"));
    LogCapture logs;
    runTask(state->addPlot(QStringLiteral("Failed upsert"), QStringLiteral("Owner"), square, 0.9));
    EXPECT_TRUE(logs.text().contains(QStringLiteral("Direct plot upload failed, queueing in outbox: ")));

    // Collects the events of both submissions, so the same checks run on the offline plot and on
    // the one whose upsert failed.
    QList<OutboxEvent> plots;
    for (const OutboxEvent &e : queued())
        if (e.tableName.value() == QLatin1String("Plot"))
            plots.append(e);
    ASSERT_EQ(plots.size(), 2);
    for (const OutboxEvent &e : plots) {
        EXPECT_EQ(e.action.value(), QStringLiteral("CREATE"));
        const QJsonObject payload = payloadOf(e);
        EXPECT_EQ(payload.value("plot_id").toString(), e.recordId.value());
        // Pins the number of fields in a queued plot; adding or dropping one in the payload has to
        // be matched here.
        EXPECT_EQ(payload.keys().size(), 8);
        EXPECT_EQ(payload.value("boundary_points").toArray().size(), 4);
    }
    EXPECT_EQ(state->activities().size(), 2) << "both plots log their mapping";
}

TEST_F(PlotsTest, CommoditiesThatFailToAttachKeepThePlotQueuedUntilTheyDo)
{
    // Answers with an error until another handler takes its place below. The upsert has its own
    // path and still succeeds, so the plot ends half done: stored on the backend but without its
    // commodities.
    m_backend.onRpc(QStringLiteral("ensure_plot_commodities"),
                    [](const QJsonObject &) { return FakeReply::json(500, QJsonObject{{"message", "commodity service down"}}); });
    LogCapture logs;
    runTask(state->addPlot(QStringLiteral("North"), QStringLiteral("Owner"), square, 2.0));
    const QString id = state->plots().first().id;
    EXPECT_TRUE(logs.text().contains(QStringLiteral("ensure_plot_commodities RPC failed for ") + id));
    EXPECT_EQ(m_backend.table(QStringLiteral("plots")).rows().size(), 1) << "the upsert went through";
    int queuedPlots = 0;
    // The && binds tighter than the conditional and += comes last, so each event adds 1 or 0.
    for (const OutboxEvent &e : queued())
        queuedPlots += e.tableName.value() == QLatin1String("Plot") && e.recordId.value() == id ? 1 : 0;
    EXPECT_EQ(queuedPlots, 1) << "the plot waits in the outbox for a retry";

    // The push retries; while the attachment still fails the event stays.
    auto push = [this] {
        // The coroutine starts running when called, so the clock is moved on while it is under way
        // and before runTask waits for its end. Moving it afterwards would be too late for a timed
        // wait inside the run.
        QCoro::Task<> run = state->syncPendingActivities();
        clock().advance(std::chrono::seconds(1));
        runTask(std::move(run));
    };
    push();
    // Matches on the record id alone, whatever the table, so a false result means that no event
    // for this plot is left.
    auto stillQueued = [&] {
        const QList<OutboxEvent> events = queued();
        return std::any_of(events.begin(), events.end(), [&](const OutboxEvent &e) { return e.recordId.value() == id; });
    };
    EXPECT_TRUE(stillQueued());
    // Replaces the failing handler. The failing one recorded nothing, so ensuredPlots holds just
    // the calls answered with success, and the single id expected below means one successful
    // attachment.
    m_backend.onRpc(QStringLiteral("ensure_plot_commodities"), [this](const QJsonObject &p) {
        ensuredPlots.append(p.value(QStringLiteral("p_plot_id")).toString());
        return FakeReply::json(200, QJsonValue());
    });
    push();
    EXPECT_FALSE(stillQueued());
    EXPECT_EQ(ensuredPlots, QStringList{id});
}

TEST_F(PlotsTest, TheCommodityCallNeverFailsTowardsItsCaller)
{
    m_backend.onRpc(QStringLiteral("ensure_plot_commodities"),
                    [](const QJsonObject &) { return FakeReply::json(500, QJsonObject{{"message", "down"}}); });
    EXPECT_NO_THROW(runTask(state->syncPlotCommoditiesOnServer(QStringLiteral(" PLOT-9 "))));
    // Drops the request made for PLOT-9, so the count below covers the blank id alone. An id of
    // nothing but spaces must not reach the backend.
    m_backend.clearRequests();
    runTask(state->syncPlotCommoditiesOnServer(QStringLiteral("   ")));
    EXPECT_EQ(callsTo(QStringLiteral("ensure_plot_commodities")), 0);
}

TEST_F(PlotsTest, TwoHundredRapidPlotsGetTwoHundredIds)
{
    state->isOnline = false;
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i)
        runTask(state->addPlot(QStringLiteral("Imported Plot"), QStringLiteral("Freehold"), square, 0.1));
    // The clock is not advanced in the loop, so the 200 ids share the same millisecond part and
    // can differ only in the suffix.
    const QRegularExpression form(QStringLiteral("^PLOT-%1-[0-9A-Z]+$").arg(clock().msecsSinceEpoch()));
    for (const PlotItem &p : state->plots()) {
        EXPECT_TRUE(form.match(p.id).hasMatch()) << p.id.toStdString();
        // The set drops duplicates, so its size falls below 200 as soon as two ids are equal.
        ids.insert(p.id);
    }
    EXPECT_EQ(ids.size(), 200) << "all within one millisecond";
    EXPECT_EQ(runTask(store->getPlotsForPhoneVariations({kGrowerPhone})).size(), 200);
}

TEST_F(PlotsTest, ACopyOfTheListStaysAsItWasTaken)
{
    // Taken while the list is empty. The later addPlot must change the state's list without
    // touching this copy.
    const QList<PlotItem> before = state->plots();
    EXPECT_EQ(state->totalHectares(), 0);
    state->isOnline = false;
    runTask(state->addPlot(QStringLiteral("A"), QStringLiteral("Owner"), square, 1));
    EXPECT_TRUE(before.isEmpty());
    EXPECT_EQ(state->plots().size(), 1);
}

TEST(BoundaryPointsFormat, FourMembersPerVertexAndTolerantReading)
{
    const QList<LatLng> triangle{LatLng{-1, 36}, LatLng{-1.5, 36.5}, LatLng{-1, 37}};
    const QJsonArray json = BoundaryPoints::toJson(triangle);
    ASSERT_EQ(json.size(), 3);
    for (const QJsonValue &v : json) {
        const QJsonObject o = v.toObject();
        // QJsonObject returns its keys sorted, so the order here is alphabetical and not that of
        // writing. Each coordinate is stored under a short and a long name with equal values.
        EXPECT_EQ(o.keys(), (QStringList{"lat", "latitude", "lng", "longitude"}));
        EXPECT_EQ(o.value("lat"), o.value("latitude"));
        EXPECT_EQ(o.value("lng"), o.value("longitude"));
    }
    EXPECT_NE(json.first(), json.last()) << "the first point is not repeated";
    // The short names alone give 1, 2. In the second entry latitude 3 wins over lat 9 and the null
    // longitude reads as 0. The last two entries together add just one point, at 0, 0, so four
    // entries give three points.
    const QJsonArray mixed{QJsonObject{{"lat", 1}, {"lng", 2}}, QJsonObject{{"latitude", 3}, {"lat", 9}, {"longitude", QJsonValue::Null}},
                           42, QJsonObject{{"latitude", "x"}}};
    EXPECT_EQ(BoundaryPoints::fromJson(mixed), (QList<LatLng>{LatLng{1, 2}, LatLng{3, 0}, LatLng{0, 0}}));
    EXPECT_TRUE(BoundaryPoints::fromJson(QJsonValue(QStringLiteral("nope"))).isEmpty());
}

TEST_F(PlotsTest, AStoredPlotWithoutStatusOrCoordinatesReadsAsPending)
{
    Plot record;
    record.plotId = QStringLiteral("PLOT-7");
    record.name = QStringLiteral("Old");
    record.tenureType = QStringLiteral("Customary");
    record.area = 2;
    // Each point lacks one coordinate, and the mapping puts 0 in the gap instead of dropping the
    // point.
    record.boundaryPoints = {MapPoint{std::nullopt, 36.9}, MapPoint{-0.4, std::nullopt}};
    const PlotItem plot = AppState::mapPlotFromIsar(record);
    EXPECT_EQ(plot.verificationStatus, QStringLiteral("PENDING_VERIFICATION"));
    EXPECT_EQ(plot.points, (QList<LatLng>{LatLng{0, 36.9}, LatLng{-0.4, 0}}));
    // The record was given no phone, so the one found after mapping back comes from the signed-in
    // state. Optional fields that were absent stay absent.
    const Plot back = state->mapPlotToIsar(plot);
    EXPECT_EQ(back.userPhone, kGrowerPhone);
    EXPECT_FALSE(back.rejectionReason.has_value());
    EXPECT_FALSE(back.verifiedAt.has_value());
}

// A plot stored under the same digits spelt otherwise takes the normalised spelling; a
// local spelling (other digits) is found among the phone's spellings and kept as it is.
TEST_F(PlotsTest, LoadingAPhoneFillsTheListsAndReownsPlotsOfTheSameDigits)
{
    // Being offline keeps the batch's event in the outbox, which the last check of this test
    // relies on.
    state->isOnline = false;
    runTask(state->addBatch(coffeeInput()));
    const struct {
        const char *plotId;
        const char *storedPhone;
        QString phoneAfter;
    } cases[] = {{"PLOT-DIGITS", "254711000222", kGrowerPhone}, {"PLOT-LOCAL", "0711000222", QStringLiteral("0711000222")}};
    for (const auto &c : cases) {
        Plot older;
        older.plotId = QString::fromLatin1(c.plotId);
        older.name = QStringLiteral("Old spelling");
        older.tenureType = QStringLiteral("Owner");
        older.area = 1;
        older.userPhone = QString::fromLatin1(c.storedPhone);
        // Saved through the store directly, so the phone keeps its old spelling until the load
        // below.
        runTask(store->savePlot(older));
    }
    // Empties the lists in memory, so whatever they hold after the load has come from the store.
    state->plotList.clear();
    state->batchList.clear();
    state->activityList.clear();

    runTask(state->loadUserScopedData(kGrowerPhone, false, false));
    ASSERT_EQ(state->plots().size(), 2);
    // Asks for the phone's various spellings, since PLOT-LOCAL keeps its own and a query for the
    // normalised one could miss it.
    const QList<Plot> stored = runTask(store->getPlotsForPhoneVariations(AppState::getPhoneVariations(kGrowerPhone)));
    ASSERT_EQ(stored.size(), 2);
    for (const auto &c : cases) {
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const Plot &p) { return p.plotId == QLatin1String(c.plotId); });
        // Stops the test before the iterator is dereferenced if the plot is not there.
        ASSERT_NE(found, stored.end()) << c.plotId;
        EXPECT_EQ(found->userPhone, c.phoneAfter) << c.plotId;
    }
    EXPECT_EQ(state->batches().size(), 1);
    EXPECT_EQ(state->activities().size(), 1);
    EXPECT_FALSE(state->pendingOutboxEvents.isEmpty());
}

} // namespace
