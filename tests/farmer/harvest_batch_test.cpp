/*
 * Checks how a harvest batch is recorded through the app state, from input rules to local store,
 * outbox and backend call, and which bag types are offered for it. One parameterised test mutates
 * a valid coffee input and expects either a batch or a refusal with no trace left. The other tests
 * sign in first, then record batches online, offline, after a failed call and during a slow one,
 * comparing the payloads in `sentBatches` with the queued events. They steer the fixture's shared
 * `state`, `store`, fake backend and clock, so connectivity and replies must be set before the
 * call they are meant to affect.
 */
#include "farmer_fixture.h"
#include "services/app_state.h"
#include "services/models/harvest_batch.h"
#include "support/log_capture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// One row of the rule table: `change` turns an input that would be accepted into the case under
// test, so a refusal can be traced to that change alone. `name` also becomes the suffix of the
// generated test name.
struct RangeCase {
    const char *name;
    std::function<void(HarvestBatchInput &)> change;
    bool accepted;
};

// Runs without the backend sign-in that `HarvestRecording` performs, since the rules are expected
// to decide before any call is made.
class HarvestValidation : public FarmerFixture, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(HarvestValidation, EveryRuleIsTestedBeforeAnythingIsMade)
{
    const RangeCase c = GetParam();
    // The baseline is dry parchment coffee with no declared moisture. The rows that set a declared
    // value therefore test that value, and the cherry and wet parchment rows have to add one
    // themselves.
    HarvestBatchInput in = coffeeInput(QStringLiteral("dry_parchment"), std::nullopt);
    c.change(in);
    int notified = 0;
    // Counts listener calls so that the refused cases can show that observers were not told of a
    // change.
    state->addListener([&] { ++notified; });
    if (c.accepted) {
        EXPECT_NO_THROW(runTask(state->addBatch(in)));
        EXPECT_EQ(state->batches().size(), 1);
        // The checks further down describe a refusal, so an accepted case has to stop here.
        return;
    }
    try {
        runTask(state->addBatch(in));
        // Reached only if no exception was thrown. An exception of another type is not caught
        // below and fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const HarvestRangeError &error) {
        EXPECT_STREQ(error.what(), "Harvest details are outside the accepted range.");
    }
    // A refusal must leave nothing behind in any of the places a batch can reach: the list in
    // memory, the outbox, the store, the backend and the listeners.
    EXPECT_TRUE(state->batches().isEmpty());
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(runTask(store->getHarvestBatchesForUser(kGrowerPhone)).isEmpty());
    EXPECT_EQ(callsTo(QStringLiteral("create_harvest_batch")), 0);
    EXPECT_EQ(notified, 0);
}

// Every ordered comparison with NaN is false, so a check written as "below 0 or above 100" would
// let it through. The NaN rows guard against that.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Both ends of the moisture range are allowed: 0 and 100 pass, -0.1 and 100.0001 do not. An empty
// product form counts as a given but unknown form, unlike a reset optional, which means no form. "
// coffee " passes with dry parchment, so the commodity is matched regardless of case and outer
// spaces, while Tea with the same form is refused. A declared moisture of 20 is refused for cherry
// and wet parchment, though cherry without one is fine.
INSTANTIATE_TEST_SUITE_P(
    Rules, HarvestValidation,
    ::testing::Values(
        RangeCase{"BlankPlot", [](HarvestBatchInput &in) { in.plotId = QStringLiteral("  "); }, false},
        RangeCase{"WeightZero", [](HarvestBatchInput &in) { in.weight = 0; }, false},
        RangeCase{"WeightInfinite", [](HarvestBatchInput &in) { in.weight = kInf; }, false},
        RangeCase{"BagsZero", [](HarvestBatchInput &in) { in.bags = 0; }, false},
        RangeCase{"MoistureZero", [](HarvestBatchInput &in) { in.moisture = 0; }, true},
        RangeCase{"MoistureHundred", [](HarvestBatchInput &in) { in.moisture = 100; }, true},
        RangeCase{"MoistureJustAbove", [](HarvestBatchInput &in) { in.moisture = 100.0001; }, false},
        RangeCase{"MoistureNegative", [](HarvestBatchInput &in) { in.moisture = -0.1; }, false},
        RangeCase{"MoistureNaN", [](HarvestBatchInput &in) { in.moisture = kNaN; }, false},
        RangeCase{"MoistureInfinite", [](HarvestBatchInput &in) { in.moisture = kInf; }, false},
        RangeCase{"EmptyFormIsGiven", [](HarvestBatchInput &in) { in.productForm = QString(); }, false},
        RangeCase{"NoFormCocoa", [](HarvestBatchInput &in) { in.productForm.reset(); in.commodity = QStringLiteral("Cocoa"); }, true},
        RangeCase{"DryParchmentBlankCoffee", [](HarvestBatchInput &in) { in.commodity = QStringLiteral(" coffee "); }, true},
        RangeCase{"DryParchmentTea", [](HarvestBatchInput &in) { in.commodity = QStringLiteral("Tea"); }, false},
        RangeCase{"UnknownForm", [](HarvestBatchInput &in) { in.productForm = QStringLiteral("parchment"); }, false},
        RangeCase{"DeclaredHundred", [](HarvestBatchInput &in) { in.declaredMoisturePercent = 100; }, true},
        RangeCase{"DeclaredZero", [](HarvestBatchInput &in) { in.declaredMoisturePercent = 0; }, true},
        RangeCase{"DeclaredAbove", [](HarvestBatchInput &in) { in.declaredMoisturePercent = 100.5; }, false},
        RangeCase{"DeclaredNaN", [](HarvestBatchInput &in) { in.declaredMoisturePercent = kNaN; }, false},
        RangeCase{"CherryWithDeclared",
                  [](HarvestBatchInput &in) { in.productForm = QStringLiteral("coffee_cherry"); in.declaredMoisturePercent = 20; }, false},
        RangeCase{"WetParchmentWithDeclared",
                  [](HarvestBatchInput &in) { in.productForm = QStringLiteral("wet_parchment"); in.declaredMoisturePercent = 20; }, false},
        RangeCase{"CherryWithout", [](HarvestBatchInput &in) { in.productForm = QStringLiteral("coffee_cherry"); }, true}),
    [](const ::testing::TestParamInfo<RangeCase> &info) { return std::string(info.param.name); });

// Gives each test a signed-in grower, so that `addBatch` can take the direct route to the backend.
class HarvestRecording : public FarmerFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls just this override, so the fixture's own set-up would be skipped
        // without the explicit call.
        FarmerFixture::SetUp();
        signInToBackend();
    }
};

TEST_F(HarvestRecording, OneBatchTravelsTheSamePayloadOnlineOfflineAndAfterAFailedCall)
{
    // Online.
    const BatchItem online = runTask(state->addBatch(coffeeInput()));
    ASSERT_EQ(sentBatches.size(), 1);
    EXPECT_TRUE(queued().isEmpty()) << "the direct call took it";
    // Kept as a copy because `sentBatches` is cleared before the sync step near the end.
    const QJsonObject direct = sentBatches.first();

    // Offline with a configured backend: one event, no call.
    state->isOnline = false;
    const BatchItem offline = runTask(state->addBatch(coffeeInput()));
    // Still 1, the earlier online send: the offline batch caused no further call.
    EXPECT_EQ(sentBatches.size(), 1);
    // Filtered by table, so an event queued for something else cannot upset the count of batch
    // events.
    QList<OutboxEvent> events;
    for (const OutboxEvent &e : queued())
        if (e.tableName.value() == QLatin1String("HarvestBatch"))
            events.append(e);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().recordId.value(), offline.batchId);
    EXPECT_EQ(events.first().action.value(), QStringLiteral("CREATE"));
    const QJsonObject queuedPayload = payloadOf(events.first());

    // Online with a failing procedure: one log line and one event more.
    state->isOnline = true;
    // Fails one request to this path with a 500, so the later sync reaches the normal handler
    // again.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/rpc/create_harvest_batch"));
    LogCapture logs;
    const BatchItem failed = runTask(state->addBatch(coffeeInput()));
    int lines = 0;
    for (const QString &line : logs.lines())
        lines += line.contains(QStringLiteral("Direct harvest batch upload failed, queueing in outbox: ")) ? 1 : 0;
    EXPECT_EQ(lines, 1);
    QJsonObject failedPayload;
    // Looked up by record id because the event of the offline batch is still in the queue beside
    // this one.
    for (const OutboxEvent &e : queued())
        if (e.recordId.value() == failed.batchId)
            failedPayload = payloadOf(e);
    ASSERT_FALSE(failedPayload.isEmpty());

    // The three roads carry one shape: only the batch's own id, label, token and time differ.
    auto withoutOwn = [](QJsonObject p) {
        // The object is taken by value, so removing these keys leaves the originals whole for the
        // id checks and the full comparison below.
        for (const char *key : {"batch_id", "qr_code_data", "qr_token", "timestamp"})
            p.remove(QLatin1String(key));
        return p;
    };
    EXPECT_EQ(withoutOwn(direct), withoutOwn(queuedPayload));
    EXPECT_EQ(withoutOwn(direct), withoutOwn(failedPayload));
    EXPECT_EQ(queuedPayload.value("batch_id").toString(), offline.batchId);
    EXPECT_EQ(direct.value("batch_id").toString(), online.batchId);

    // Pushing the offline event later sends exactly what was queued.
    sentBatches.clear();
    // A QCoro task starts running when it is created, so the sync is already under way when the
    // clock moves. Advancing the clock first would not release a wait the sync sets on it
    // afterwards.
    QCoro::Task<> run = state->syncPendingActivities();
    clock().advance(std::chrono::seconds(1));
    runTask(std::move(run));
    // Two batches were waiting: the one recorded offline and the one whose direct call failed.
    ASSERT_EQ(sentBatches.size(), 2);
    QJsonObject pushed;
    for (const QJsonObject &p : sentBatches)
        if (p.value("batch_id").toString() == offline.batchId)
            pushed = p;
    // Compares the whole payload, including id, label, token and timestamp, so a sync that rebuilt
    // any of them would be noticed.
    EXPECT_EQ(pushed, queuedPayload);
}

TEST_F(HarvestRecording, CoffeeCarriesItsFormAndNoMoistureOtherCommoditiesTheOpposite)
{
    runTask(state->addBatch(coffeeInput(QStringLiteral("dry_parchment"), 11.5)));
    HarvestBatchInput cocoa = coffeeInput();
    cocoa.commodity = QStringLiteral("Cocoa");
    // The form and the declared moisture belong to coffee. They are cleared here because a coffee
    // form on another commodity is refused by the input rules.
    cocoa.productForm.reset();
    cocoa.declaredMoisturePercent.reset();
    cocoa.moisture = 7.5;
    cocoa.bagCountOverrideReason = QStringLiteral("  two torn sacks  ");
    runTask(state->addBatch(cocoa));
    ASSERT_EQ(sentBatches.size(), 2);
    const QJsonObject coffee = sentBatches.at(0);
    EXPECT_EQ(coffee.value("product_form").toString(), QStringLiteral("dry_parchment"));
    EXPECT_EQ(coffee.value("declared_moisture_percent").toDouble(), 11.5);
    // The key must be absent, not merely null.
    EXPECT_FALSE(coffee.contains(QStringLiteral("moisture")));
    // Here the key must be present with a null value: `QJsonObject::value` gives Undefined for a
    // missing key, and `isNull` is false for that.
    EXPECT_TRUE(coffee.value("bag_count_override_reason").isNull());
    EXPECT_EQ(coffee.value("farmer_phone").toString(), kGrowerPhone);
    EXPECT_EQ(coffee.value("batch_status").toString(), QStringLiteral("sealed"));
    EXPECT_TRUE(coffee.value("is_sealed").toBool());
    EXPECT_EQ(coffee.value("bag_type_id").toString(), QStringLiteral("platform-60kg-sisal"));
    EXPECT_EQ(coffee.value("bag_standard_weight_kg").toDouble(), 60);
    // The 135.5 kg fill two 60 kg bags (120 kg), and the remaining 15.5 kg go into a third, hence
    // 2 full bags out of 3.
    EXPECT_EQ(coffee.value("full_bag_count").toInt(), 2);
    EXPECT_EQ(coffee.value("bags").toInt(), 3);
    // Local form with milliseconds and no zone suffix.
    EXPECT_EQ(coffee.value("timestamp").toString(), QStringLiteral("2026-03-04T09:05:00.000"));
    const QJsonObject other = sentBatches.at(1);
    EXPECT_EQ(other.value("moisture").toDouble(), 7.5);
    EXPECT_FALSE(other.contains(QStringLiteral("product_form")));
    EXPECT_FALSE(other.contains(QStringLiteral("declared_moisture_percent")));
    // The reason was entered with spaces around it and is sent trimmed.
    EXPECT_EQ(other.value("bag_count_override_reason").toString(), QStringLiteral("two torn sacks"));
}

TEST_F(HarvestRecording, TheLabelIsSeventyCharactersAndTheTokenIsItsTail)
{
    // The prefix "KV1:H:" has 6 characters and the token 64 lowercase hex digits, which gives the
    // 70 checked below.
    const QRegularExpression label(QStringLiteral("^KV1:H:[0-9a-f]{64}$"));
    QSet<QString> labels;
    QSet<QString> ids;
    for (int i = 0; i < 5; ++i) {
        const BatchItem batch = runTask(state->addBatch(coffeeInput()));
        EXPECT_TRUE(label.match(batch.qrCodeData).hasMatch()) << batch.qrCodeData.toStdString();
        EXPECT_EQ(batch.qrCodeData.size(), 70);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^BATCH-[0-9A-Z]+-[0-9A-Z]+$")).match(batch.batchId).hasMatch());
        labels.insert(batch.qrCodeData);
        ids.insert(batch.batchId);
    }
    // Same clock reading for all five: the random parts keep them apart.
    EXPECT_EQ(labels.size(), 5);
    EXPECT_EQ(ids.size(), 5);
    // Ties the two payload fields together: the label is the fixed prefix followed by exactly the
    // token that is sent.
    for (const QJsonObject &p : sentBatches)
        EXPECT_EQ(p.value("qr_code_data").toString(), QStringLiteral("KV1:H:") + p.value("qr_token").toString());
}

TEST_F(HarvestRecording, TheBatchHeadsTheListIsStoredAndLogsTheHarvestActivity)
{
    // `QList` shares its data until one side is changed, so this copy shows whether recording
    // alters a list that a caller already holds.
    const QList<BatchItem> before = state->batches();
    const BatchItem first = runTask(state->addBatch(coffeeInput()));
    HarvestBatchInput whole = coffeeInput();
    whole.weight = 25;
    const BatchItem second = runTask(state->addBatch(whole));
    EXPECT_TRUE(before.isEmpty()) << "a copy taken earlier does not change";
    const QList<BatchItem> after = state->batches();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.first().batchId, second.batchId);
    EXPECT_EQ(after.last().batchId, first.batchId);
    // Exact comparison works because 135.5, 25 and their sum 160.5 are all representable as
    // doubles without rounding.
    EXPECT_EQ(state->totalHarvestedKg(), 135.5 + 25);

    const QList<HarvestBatch> stored = runTask(store->getHarvestBatchesForUser(kGrowerPhone));
    ASSERT_EQ(stored.size(), 2);
    // Guards the reads of the first two entries below. A lower bound is used, so further
    // activities would not fail the test.
    ASSERT_GE(state->activities().size(), 2);
    const ActivityEntry harvest = state->activities().first();
    EXPECT_EQ(harvest.type, QStringLiteral("Harvest"));
    // The weight is printed with one decimal even when it is whole: 25 becomes "25.0kg". The
    // newest activity comes first, like the newest batch.
    EXPECT_EQ(harvest.title, QStringLiteral("Harvested 25.0kg Coffee"));
    EXPECT_EQ(harvest.details, QStringLiteral("Batch sealed — ") + second.batchId);
    EXPECT_EQ(state->activities().at(1).title, QStringLiteral("Harvested 135.5kg Coffee"));
}

TEST_F(HarvestRecording, TheStoreRecordRoundTripsWithoutTheBackendOnlyFields)
{
    BatchItem batch = runTask(state->addBatch(coffeeInput()));
    const HarvestBatch record = state->mapBatchToIsar(batch);
    EXPECT_EQ(record.userPhone, kGrowerPhone);
    // A freshly mapped record carries the marker for an id that is still to be assigned, not one
    // taken from the batch.
    EXPECT_EQ(record.id, kAutoIncrementId);
    // Both fields are filled in before mapping, otherwise their absence afterwards would prove
    // nothing.
    batch.batchStatus = QStringLiteral("received_at_coop");
    batch.aggregateLotId = QStringLiteral("LOT-9");
    const BatchItem back = AppState::mapBatchFromIsar(state->mapBatchToIsar(batch));
    EXPECT_FALSE(back.batchStatus.has_value());
    EXPECT_FALSE(back.aggregateLotId.has_value());
    BatchItem expected = batch;
    expected.batchStatus.reset();
    expected.aggregateLotId.reset();
    // Apart from the two dropped fields the batch must come back equal, so a field lost in either
    // mapping direction shows up here if it held a value.
    EXPECT_EQ(back, expected);
}

TEST_F(HarvestRecording, WithoutAConfiguredBackendTheBatchStaysOnTheDevice)
{
    withoutBackend();
    const BatchItem batch = runTask(state->addBatch(coffeeInput()));
    EXPECT_EQ(state->batches().first().batchId, batch.batchId);
    // Differs from being offline with a configured backend, where an event is queued: with no
    // backend there is nothing to deliver to, so only the list and the store hold the batch.
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(runTask(store->getHarvestBatchesForUser(kGrowerPhone)).size(), 1);
}

TEST_F(HarvestRecording, BagTypesFallBackToThePlatformBag)
{
    // Rows without an id or a positive weight are not offered.
    m_backend.onRpc(QStringLiteral("list_harvest_bag_types"), [](const QJsonObject &p) {
        // The caller passes "  Coffee ", so this also checks that the commodity is trimmed before
        // it is sent.
        EXPECT_EQ(p.value("p_commodity").toString(), QStringLiteral("Coffee"));
        // Three unusable rows: one without an id, one with weight 0 and one that is not an object.
        // With none left, the platform bag is offered.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"display_name", "No id"}, {"standard_weight_kg", 50}},
                                               QJsonObject{{"id", "jute"}, {"standard_weight_kg", 0}}, QStringLiteral("junk")});
    });
    QList<BagTypeOption> options = runTask(state->loadHarvestBagTypes(QStringLiteral("  Coffee ")));
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options.first(), HarvestRecords::platformBagType());

    m_backend.onRpc(QStringLiteral("list_harvest_bag_types"), [](const QJsonObject &) {
        // The id may arrive as `bag_type_id` or as `id`, and a row without a display name gets
        // "Standard bag". Once usable rows exist, the platform bag is not added to them.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"bag_type_id", "pp-50"}, {"display_name", "PP 50 kg"}, {"standard_weight_kg", 50},
                                                           {"tare_weight_kg", 0.2}},
                                               QJsonObject{{"id", "jute-90"}, {"standard_weight_kg", 90}}});
    });
    options = runTask(state->loadHarvestBagTypes(QStringLiteral("Coffee")));
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.at(0).id, QStringLiteral("pp-50"));
    EXPECT_EQ(options.at(0).tareWeightKg, std::optional<double>(0.2));
    EXPECT_EQ(options.at(1).displayName, QStringLiteral("Standard bag"));

    // A row whose weight is not a number is skipped alone; the good rows stay on offer.
    m_backend.onRpc(QStringLiteral("list_harvest_bag_types"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"id", "odd"}, {"standard_weight_kg", "fifty"}},
                                               QJsonObject{{"id", "jute-90"}, {"standard_weight_kg", 90}}});
    });
    options = runTask(state->loadHarvestBagTypes(QStringLiteral("Coffee")));
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options.first().id, QStringLiteral("jute-90"));

    // A failing call and offline both give the platform bag alone, without failing.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "boom"}}), QStringLiteral("/rest/v1/rpc/list_harvest_bag_types"));
    // Has to exist before the load so that the fallback message is captured.
    LogCapture logs;
    options = runTask(state->loadHarvestBagTypes(QStringLiteral("Coffee")));
    // The handler that offers "jute-90" is still registered, so getting the platform bag shows
    // that the failed reply was what counted.
    EXPECT_EQ(options, QList<BagTypeOption>{HarvestRecords::platformBagType()});
    EXPECT_TRUE(logs.text().contains(QStringLiteral("[BagTypes] Falling back to platform bag type: ")));
    state->isOnline = false;
    // Drops the requests of the earlier loads, so the zero below speaks for the offline load
    // alone.
    m_backend.clearRequests();
    options = runTask(state->loadHarvestBagTypes(QStringLiteral("Coffee")));
    EXPECT_EQ(options, QList<BagTypeOption>{HarvestRecords::platformBagType()});
    EXPECT_EQ(callsTo(QStringLiteral("list_harvest_bag_types")), 0);
}

} // namespace

namespace {

// Spins the event loop until `done` holds (real time, at most `ms`).
bool harvestSpinUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    // Each pass handles pending events for at most about 10 ms, so the wait can run slightly past
    // `ms`.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met during the last pass still counts as success.
    return done();
}

} // namespace

TEST_F(HarvestRecording, WhileTheDirectCallRunsTheBatchIsKeptWithItsEventAndNoSyncSendsItAgain)
{
    // The backend holds its answer: a kill now must not leave a batch that nothing carries.
    bool hold = true;
    m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this, &hold](const QJsonObject &p) {
        // Recorded when the request arrives, before the delayed answer, which lets the test see
        // that the call is open.
        sentBatches.append(p.value(QStringLiteral("p_payload")).toObject());
        FakeReply reply = FakeReply::json(200, QJsonValue());
        // `hold` is read per request: the first one is fixed at 1500 ms, and clearing the flag
        // later affects further requests only. A wrongly repeated send would be answered at once
        // and show up in `sentBatches`.
        reply.delayMs = hold ? 1500 : 0;
        return reply;
    });
    // The task is kept instead of being passed to `runTask`, which would wait for the result and
    // leave no moment to look at the state in between.
    QCoro::Task<BatchItem> recording = state->addBatch(coffeeInput());
    ASSERT_TRUE(harvestSpinUntil([this] { return sentBatches.size() == 1; }));

    const QList<HarvestBatch> kept = runTask(store->getHarvestBatchesForUser(kGrowerPhone));
    ASSERT_EQ(kept.size(), 1);
    const QList<OutboxEvent> carried = queued();
    // The event is written before the outcome of the call is known, so a batch interrupted at this
    // point can still be delivered later.
    ASSERT_EQ(carried.size(), 1) << "the record and its event are written together";
    EXPECT_EQ(carried.first().tableName.value(), QStringLiteral("HarvestBatch"));
    EXPECT_EQ(carried.first().recordId.value(), kept.first().batchId.value());
    // The store already holds the event, but the list of waiting events in the state leaves it out
    // while the call is open.
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty()) << "not shown as waiting while the direct call runs";

    // A sync run meanwhile leaves the held event to the call.
    hold = false;
    QCoro::Task<> run = state->syncPendingActivities();
    clock().advance(std::chrono::seconds(1));
    runTask(std::move(run));
    // The sync found the event in the store and had to pass over it; sending it too would make
    // this 2.
    EXPECT_EQ(sentBatches.size(), 1) << "the batch was sent once";

    // Tasks can be moved but not copied. Only now is the delayed answer waited for, after which
    // the event must be gone from the store.
    const BatchItem batch = runTask(std::move(recording));
    EXPECT_EQ(batch.batchId, kept.first().batchId.value());
    EXPECT_TRUE(queued().isEmpty()) << "the backend took it: its event is gone";
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty());
}
