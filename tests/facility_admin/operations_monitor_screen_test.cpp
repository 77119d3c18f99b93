// The operations monitor: metrics, dispatch cards, bins and disputes; reads that follow
// the application state coalesce; voiding a dispatch.
#include "staff_floor_host.h"
#include "support/pull_gesture.h"

#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/facility_admin/operations_monitor_screen.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Opens the monitor on a backend with two dispatches, four bins and one dispute. The tests compare
// exact texts and request counts, so a change to the seeded rows shows up in several expectations.
class OperationsMonitorScreenTest : public StaffFloorHostFixture
{
protected:
    // The seeding has to be complete before a test builds the screen, because the screen starts
    // its reads on opening.
    void SetUp() override
    {
        StaffFloorHostFixture::SetUp();
        FakeTable &dispatches = m_backend.table(QStringLiteral("coop_dispatches"));
        dispatches.insert(obj(R"({"dispatch_id": "D1", "waybill_number": "WB-1", "origin_facility_id": "FAC-HUB-7", "status": "dispatched",
                                 "dispatched_at": "2026-12-12T08:00:00Z", "destination": "Kiambu Dry Mill", "truck_number": "KBX 123A",
                                 "driver_name": "Peter Otieno", "total_weight_kg": 420.5, "total_bags": 8})"));
        // D2 has no waybill, destination, truck or driver, so its card shows the fallback texts
        // beside the full card of D1.
        dispatches.insert(obj(R"({"dispatch_id": "D2", "origin_facility_id": "FAC-HUB-7", "status": "dispatched",
                                 "dispatched_at": "2026-12-10T08:00:00Z", "total_weight_kg": 1200, "total_bags": 20})"));
        // D1 carries batches alone and D2 lots alone, so the two cards cover both forms of the
        // load line.
        for (const char *batch : {"B1", "B2", "B3"})
            m_backend.table(QStringLiteral("coop_dispatch_batch_items")).insert(QJsonObject{{"dispatch_id", "D1"}, {"batch_id", batch}});
        for (const char *lot : {"L1", "L2"})
            m_backend.table(QStringLiteral("coop_dispatch_aggregate_lot_items")).insert(QJsonObject{{"dispatch_id", "D2"}, {"aggregate_lot_id", lot}});
        m_backend.table(QStringLiteral("aggregate_lots")).insert(obj(R"({"aggregate_lot_id": "L1", "lot_code": "LOT-A"})"));
        m_backend.table(QStringLiteral("aggregate_lots")).insert(obj(R"({"aggregate_lot_id": "L2", "lot_code": "LOT-B"})"));
        // The batch count is left out on purpose of the row; the available metric then has to
        // count the local batches.
        m_backend.table(QStringLiteral("facility_inventory_summary"))
            .insert(obj(R"({"facility_id": "FAC-HUB-7", "available_batch_weight_kg": 2480.4, "allocated_weight_kg": 1200})"));
        FakeTable &bins = m_backend.table(QStringLiteral("facility_storage_location_occupancy"));
        // The four bins sit on the edges of the occupancy display: exactly 85.0%, just above it at
        // 85.1%, no capacity to divide by, and more stock than capacity. Their figures are
        // expected in this order of insertion, not by code.
        bins.insert(obj(R"({"location_code": "BIN-D", "capacity_kg": 1000, "current_occupancy_kg": 850, "active": true})"));
        bins.insert(obj(R"({"location_code": "BIN-C", "capacity_kg": 1000, "current_occupancy_kg": 851, "active": true})"));
        bins.insert(obj(R"({"location_code": "BIN-B", "capacity_kg": 0, "current_occupancy_kg": 300, "active": true})"));
        bins.insert(obj(R"({"location_code": "BIN-A", "capacity_kg": 500, "current_occupancy_kg": 650, "active": true})"));
        answer(QStringLiteral("list_scoped_open_facility_disputes"),
               arr(R"([{"object_type": "lot", "object_id": "LOT-A", "reason": "Weight differs from the waybill"}])"));
        // The handler reads voidRefusal at the time of the call, so a test can switch between
        // refusal and success while the dialog stays open.
        m_backend.onRpc(QStringLiteral("void_facility_dispatch"), [this](const QJsonObject &params) {
            if (!voidRefusal.isEmpty())
                return FacilityAdminTest::refusal(voidRefusal);
            return FakeReply::json(200, QJsonObject{{"dispatch_id", params.value(QStringLiteral("p_waybill_id"))}, {"status", "voided"}});
        });
        auto batch = [](const char *id, std::optional<QString> status) {
            BatchItem item;
            item.batchId = QString::fromLatin1(id);
            item.batchStatus = std::move(status);
            return item;
        };
        // One held and one rejected batch make the held metric 2, and three received ones make the
        // available count 3. The batch without a status must add to neither.
        state->batchList = {batch("H1", QStringLiteral("held")), batch("H2", QStringLiteral("rejected")),
                            batch("R1", QStringLiteral("received_at_coop")), batch("R2", QStringLiteral("received_at_coop")),
                            batch("R3", QStringLiteral("received_at_coop")), batch("S1", std::nullopt)};
    }
    // Waits for the opening loads to end, so that request and redraw counts taken afterwards are a
    // steady baseline. A timeout is recorded as a failure, but the screen is still returned.
    OperationsMonitorScreen *open()
    {
        auto *screen = host_<OperationsMonitorScreen>(1100, 1000);
        EXPECT_TRUE(QTest::qWaitFor([this, screen] { return settledAll(screen); }, 5000));
        settle();
        return screen;
    }
    // Dispatches and summary report their own end; storage and disputes are judged by their
    // progress bars being gone. A failed storage read keeps its bar, so this stays false in that
    // state and cannot be used to wait for it.
    bool settledAll(OperationsMonitorScreen *screen)
    {
        return screen->dispatches().done && screen->summary().done && visible(QStringLiteral("monitorStorageProgress")) == nullptr
            && visible(QStringLiteral("monitorDisputeProgress")) == nullptr;
    }
    // Both counts come from the request log, which clearRequests empties, so compare them with a
    // value taken after the last clearing.
    qsizetype storageReads() const { return m_backend.requestsTo(QStringLiteral("/rest/v1/facility_storage_location_occupancy")).size(); }
    qsizetype disputeReads() const { return rpcCalls(QStringLiteral("list_scoped_open_facility_disputes")).size(); }
    // Opens the void dialog of the card at this zero-based position among the visible void
    // buttons. The assertions in here return from this helper alone; the calling test carries on
    // after a failure.
    void openVoid(int card)
    {
        QList<QAbstractButton *> buttons;
        for (QAbstractButton *b : host->findChildren<QAbstractButton *>(QStringLiteral("monitorDispatchVoid")))
            if (b->isVisible())
                buttons.append(b);
        ASSERT_LT(card, buttons.size());
        buttons.at(card)->click();
        ASSERT_TRUE(waitForModal());
        settle();
    }
    // Needs the void dialog to be open, since the text field is looked up among the visible
    // widgets. It replaces what was typed before.
    void typeReason(const QString &reason) { visible<QPlainTextEdit>(QStringLiteral("monitorVoidReason"))->setPlainText(reason); }

    // Empty lets the void succeed; any other text is the message the backend refuses with.
    QString voidRefusal;
};

// Checks the texts that the seeded rows must produce, including the fallbacks, then the layout in
// a wide and a narrow window.
TEST_F(OperationsMonitorScreenTest, MetricsDispatchCardsBinsAndDisputes)
{
    open();
    EXPECT_EQ(textOf(QStringLiteral("monitorHeldMetricValue")), QStringLiteral("2"));
    // The number of in-transit dispatches loaded, D1 and D2.
    EXPECT_EQ(textOf(QStringLiteral("monitorAwaitingMetricValue")), QStringLiteral("2"));
    // No backend count: the three local batches received at the facility stand in.
    EXPECT_EQ(textOf(QStringLiteral("monitorAvailableMetricValue")), QStringLiteral("3 / 2480 kg"));
    // The stock metrics show whole kilograms: 2480.4 reads 2480 above, and 1200 has no decimals,
    // while the dispatch cards keep one.
    EXPECT_EQ(textOf(QStringLiteral("monitorAllocatedMetricValue")), QStringLiteral("1200 kg"));
    // WB-1 left two days later and comes first; the other card has no waybill and shows its
    // dispatch id.
    EXPECT_EQ(textsOf(QStringLiteral("monitorDispatchReference")), (QStringList{QStringLiteral("WB-1"), QStringLiteral("D2")}));
    // Batches are given as a number, lots by their codes. Weights have one decimal, so 1200 reads
    // 1200.0.
    EXPECT_EQ(textsOf(QStringLiteral("monitorDispatchLoad")),
              (QStringList{QStringLiteral("3 batches • 420.5 kg • 8 bags"), QStringLiteral("Lots: LOT-A, LOT-B • 1200.0 kg • 20 bags")}));
    EXPECT_EQ(textsOf(QStringLiteral("monitorDispatchVehicle")),
              (QStringList{QStringLiteral("KBX 123A • Peter Otieno"), QStringLiteral("Unknown Truck • Unknown Driver")}));
    EXPECT_EQ(textsOf(QStringLiteral("monitorDispatchDestination")),
              (QStringList{QStringLiteral("Kiambu Dry Mill"), QStringLiteral("Destination Mill")}));
    // A bin without a capacity shows 0.0% over an empty green bar; one over capacity 100.0%
    // under a full red bar.
    EXPECT_EQ(textsOf(QStringLiteral("monitorBinFigures")),
              (QStringList{QStringLiteral("850 / 1000 kg (85.0%)"), QStringLiteral("851 / 1000 kg (85.1%)"),
                           QStringLiteral("300 / 0 kg (0.0%)"), QStringLiteral("650 / 500 kg (100.0%)")}));
    // The prefix matches both bar names, which tell the colour apart. Values are tenths of a
    // percent: 851 of 1000 kg gives 851 and the full style, while 850 keeps the normal one, so the
    // switch lies above 85.0%. 650 of 500 kg would be 1300 and is capped at 1000.
    QStringList bars;
    for (QProgressBar *bar : host->findChildren<QProgressBar *>())
        if (bar->isVisible() && bar->objectName().startsWith(QStringLiteral("monitorBinBar")))
            bars.append(bar->objectName() + QLatin1Char(':') + QString::number(bar->value()));
    EXPECT_EQ(bars, (QStringList{QStringLiteral("monitorBinBar:850"), QStringLiteral("monitorBinBarFull:851"),
                                 QStringLiteral("monitorBinBar:0"), QStringLiteral("monitorBinBarFull:1000")}));
    // The held-or-rejected count carries a pause mark; the route line ends in two dots.
    EXPECT_EQ(host->findChildren<QFrame *>(QStringLiteral("monitorRouteDot")).size(), 4) << "two per dispatch card";
    // The dispute's title is its object type and id as stored.
    EXPECT_EQ(textsOf(QStringLiteral("monitorDisputeTitle")), QStringList{QStringLiteral("lot • LOT-A")});
    // The top bar holds only the title: pulling the list down (or F5) refreshes.
    EXPECT_EQ(host->findChild<QWidget *>(QStringLiteral("monitorRefresh")), nullptr);
    look(QStringLiteral("operations_monitor"));
    // Narrow, the bin figures still read whole (the dispatch strip scrolls sideways).
    host->resize(560, 1000);
    // The new width has to reach the layouts before the texts are measured for clipping.
    settle();
    saveSnapshot(host.get(), QStringLiteral("operations_monitor_narrow"));
    for (QFrame *bin : host->findChildren<QFrame *>(QStringLiteral("monitorBinCard")))
        EXPECT_EQ(VisualChecks::clippedTexts(bin), QStringList());
}

// State changes are gathered until control returns to the event loop, then answered with one
// redraw and one read of storage and of disputes, however many there were.
TEST_F(OperationsMonitorScreenTest, StateChangesInOneTurnGiveOneStorageAndOneDisputeRead)
{
    OperationsMonitorScreen *screen = open();
    // Opening the screen has already made reads and redraws, so the checks below use differences
    // from these counts.
    const qsizetype storage = storageReads();
    const qsizetype disputes = disputeReads();
    const int redraws = screen->redrawCount();
    const qsizetype dispatchReads = m_backend.requestsTo(QStringLiteral("/rest/v1/coop_dispatches")).size();
    // The signals are sent without running the event loop in between, which puts all five in one
    // turn.
    for (int i = 0; i < 5; ++i)
        Q_EMIT state->changed();
    // Waits for more than the baseline, not for an exact number, so that surplus reads end the
    // wait and are reported by the equality checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storageReads() > storage && disputeReads() > disputes; }, 5000));
    QTest::qWait(50); // a second redraw or read would have run by now
    settle();
    EXPECT_EQ(screen->redrawCount(), redraws + 1);
    EXPECT_EQ(storageReads(), storage + 1);
    EXPECT_EQ(disputeReads(), disputes + 1);
    // The in-transit list and the stock summary follow no state change.
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/coop_dispatches")).size(), dispatchReads);

    // A change in a later turn reads again, once.
    Q_EMIT state->changed();
    Q_EMIT state->changed();
    // Two more than the baseline: one read for the first five changes and one for this pair.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storageReads() == storage + 2 && disputeReads() == disputes + 2; }, 5000));
    QTest::qWait(50); // a further read would have been asked by now
    EXPECT_EQ(storageReads(), storage + 2);
    EXPECT_EQ(disputeReads(), disputes + 2);
}

// Takes one dialog through a reason that is too short, a press outside, a refusal and a success,
// then voids the dispatch that has no waybill. The steps share the dialog and its text, so they
// cannot be reordered.
TEST_F(OperationsMonitorScreenTest, VoidNeedsAReasonThenReloadsTheUsersData)
{
    OperationsMonitorScreen *screen = open();
    openVoid(0);
    EXPECT_EQ(shownModal()->options().title, QStringLiteral("Void Dispatch WB-1"));
    // Six characters as typed but two once trimmed, so the minimum of 3 is not met. The check runs
    // before any request, as the empty call list below shows.
    typeReason(QStringLiteral("  ab  "));
    look(QStringLiteral("operations_monitor_void_dialog"));
    ASSERT_TRUE(clickVisible(QStringLiteral("monitorVoidConfirm")));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Please enter a cancellation reason (min 3 chars).")));
    EXPECT_TRUE(rpcCalls(QStringLiteral("void_facility_dispatch")).isEmpty());
    ASSERT_NE(shownModal(), nullptr);
    // With a reason typed, a press outside leaves the dialog and its reason.
    shownModal()->pressBarrier();
    settle();
    ASSERT_NE(shownModal(), nullptr);
    // The text is kept exactly as typed, blanks included; trimming applies to what is sent.
    EXPECT_EQ(visible<QPlainTextEdit>(QStringLiteral("monitorVoidReason"))->toPlainText(), QStringLiteral("  ab  "));

    // A refusal keeps the dialog open.
    voidRefusal = QStringLiteral("Dispatch already received");
    typeReason(QStringLiteral(" seal broken before exit "));
    // The connection made here serves the later attempts too. finished must be set back to false
    // before each further confirm, or the wait would end at once on the previous result.
    bool finished = false;
    bool voided = false;
    QObject::connect(screen, &OperationsMonitorScreen::voidFinished, screen, [&](bool ok) {
        finished = true;
        voided = ok;
    });
    ASSERT_TRUE(clickVisible(QStringLiteral("monitorVoidConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_FALSE(voided);
    EXPECT_TRUE(waitForNotice(QStringLiteral("Failed to void dispatch: Dispatch already received")));
    EXPECT_NE(shownModal(), nullptr);

    // The next confirm uses the same dialog without typing again, so the payload below also shows
    // that the reason survived the refusal.
    voidRefusal.clear();
    // Both the order of requests and the absence of a dispatch read are judged on this log, so it
    // must start empty.
    m_backend.clearRequests();
    finished = false;
    ASSERT_TRUE(clickVisible(QStringLiteral("monitorVoidConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 8000));
    EXPECT_TRUE(voided);
    EXPECT_EQ(rpcCalls(QStringLiteral("void_facility_dispatch")).last(), obj(R"({"p_waybill_id": "WB-1", "p_reason": "seal broken before exit"})"));
    const QStringList lines = requestLine();
    // The batches are read again after the void. If that read were missing, its position would be
    // -1 and the check would fail.
    EXPECT_GT(lines.indexOf(QStringLiteral("GET /rest/v1/harvest_batches")), lines.indexOf(QStringLiteral("POST /rest/v1/rpc/void_facility_dispatch")));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Dispatch WB-1 has been voided.")));
    EXPECT_TRUE(waitForNoModal());
    // The list keeps its last load until a refresh.
    QTest::qWait(50); // a reload would have been asked by now
    settle();
    // The voided dispatch is still listed, which is why card 1 below is still D2.
    EXPECT_EQ(textsOf(QStringLiteral("monitorDispatchReference")), (QStringList{QStringLiteral("WB-1"), QStringLiteral("D2")}));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/coop_dispatches")).isEmpty());

    // The dispatch without a waybill goes by its id.
    openVoid(1);
    EXPECT_EQ(shownModal()->options().title, QStringLiteral("Void Dispatch D2"));
    typeReason(QStringLiteral("Truck breakdown"));
    finished = false;
    ASSERT_TRUE(clickVisible(QStringLiteral("monitorVoidConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 8000));
    // With no waybill, the dispatch id travels in the waybill parameter.
    EXPECT_EQ(rpcCalls(QStringLiteral("void_facility_dispatch")).last(), obj(R"({"p_waybill_id": "D2", "p_reason": "Truck breakdown"})"));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Dispatch D2 has been voided.")));
}

// Each section reports its own failure, and one pull recovers the page once a facility is assigned
// again.
TEST_F(OperationsMonitorScreenTest, WithoutAFacilityTheSectionsSayWhy)
{
    answerFacility(QString());
    // Set before the screen exists, because its first storage read is the one that must fail. It
    // applies to one request, so the read after the pull succeeds.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("bins offline")), QStringLiteral("/rest/v1/facility_storage_location_occupancy"));
    // Built directly instead of through open(), which would wait in vain for the storage bar to
    // disappear.
    auto *screen = host_<OperationsMonitorScreen>(1100, 900);
    // A load that ended in an error counts as done too, so this wait ends although neither has a
    // result.
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->dispatches().done && screen->summary().done; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return visible(QStringLiteral("monitorDisputeProgress")) == nullptr; }, 5000));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("monitorDispatchError")),
              QStringLiteral("Could not load in-transit dispatches: No active collection hub is assigned to this operator."));
    // Without a result the count reads "...", failed as while loading.
    EXPECT_EQ(textOf(QStringLiteral("monitorAwaitingMetricValue")), QStringLiteral("..."));
    // The same error as for the dispatches, but shown without a leading phrase.
    EXPECT_EQ(textOf(QStringLiteral("monitorStockError")), QStringLiteral("No active collection hub is assigned to this operator."));
    // A failed storage read leaves the section's thin bar in place.
    EXPECT_NE(visible(QStringLiteral("monitorStorageProgress")), nullptr);
    look(QStringLiteral("operations_monitor_no_facility"));

    // Pulled down, the page reloads the user's data, then both loads.
    answerFacility(kAdminFacility);
    // The facility is back before the pull, so the reload can find the two dispatches that were in
    // the tables all along. Clearing the log makes the dispatch read awaited below one that the
    // pull caused.
    m_backend.clearRequests();
    auto *list = visible<ExporterListView>(QStringLiteral("exporterListView"));
    ASSERT_NE(list, nullptr);
    PullGesture::pull(list);
    // The pull's indicator spins until the data reload has finished.
    PullToRefresh *pull = PullToRefresh::of(list);
    ASSERT_NE(pull, nullptr);
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->indicator()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_backend.requestsTo(QStringLiteral("/rest/v1/coop_dispatches")).isEmpty(); }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 8000));
    EXPECT_FALSE(pull->indicator()->isVisible());
    // This can hold now, since the single storage failure has been used up and the new read
    // removes the bar.
    ASSERT_TRUE(QTest::qWaitFor([this, screen] { return settledAll(screen); }, 5000));
    settle();
    EXPECT_EQ(textsOf(QStringLiteral("monitorDispatchReference")), (QStringList{QStringLiteral("WB-1"), QStringLiteral("D2")}));
    const QStringList lines = requestLine();
    EXPECT_LT(lines.indexOf(QStringLiteral("GET /rest/v1/harvest_batches")), lines.indexOf(QStringLiteral("GET /rest/v1/coop_dispatches")));
}

} // namespace
