// The floor's writes against the fake backend: stage completion and correction, and the
// final quality release with its reply checks.
#include "processing_fixture.h"
#include "services/app_state.h"

#include "services/processing/final_quality_form.h"
#include "support/alert_invalidations.h"
#include "utils/state_error.h"

namespace {

// Drives the floor's writes on AppState against canned backend replies and checks the parameters
// sent, the value or error text that comes back, and whether alerts and hub counts are due for a
// refresh. A test registers a reply with onRpc, runs the write through runTask, then reads the
// recorded requests with rpcCalls. GoogleTest builds a new fixture object for each test, so the
// alert count starts afresh there, but within one test it keeps adding up and later expectations
// build on earlier ones.
class FloorOperationsTest : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the watcher dereferences state on the next line.
        ProcessingFixture::SetUp();
        alertsInvalidated.watch(*state);
    }
    // Turns a thrown std::exception into its text, so a test can compare the message. A run that
    // throws nothing gives a fixed text that matches no expected message, so the comparison fails
    // with a readable difference.
    static QString floorFailure(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }
    // Looks for a pending refresh, not a finished one. A timer that does not exist yet counts as
    // none, and the pointer is tested before it is used.
    bool refreshScheduled() const
    {
        return state->processingHubCountsTimer && state->processingHubCountsTimer->isActive();
    }
    AlertInvalidations alertsInvalidated;
};

TEST_F(FloorOperationsTest, StageCompletionAlwaysSendsTheBasisAndRefreshes)
{
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"stage", "drying"}}); });
    const QVariantMap done = runTask(state->completePrimaryProcessingStage(QStringLiteral("L-1"), QStringLiteral("scale"),
                                                                          QStringLiteral("  sun beds "), 612.5));
    EXPECT_EQ(done.value("stage").toString(), QStringLiteral("drying"));
    runTask(state->completePrimaryProcessingStage(QStringLiteral("L-1"), QStringLiteral("none"), QStringLiteral(" "),
                                                  std::nullopt));
    // The first request is the weighed completion, the second the one without a weight. The size
    // is asserted first so that the indexing below stays in range.
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("complete_primary_processing_stage"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].value("p_lot").toString(), QStringLiteral("L-1"));
    EXPECT_DOUBLE_EQ(calls[0].value("p_output_weight_kg").toDouble(), 612.5);
    EXPECT_EQ(calls[0].value("p_notes").toString(), QStringLiteral("sun beds"));
    EXPECT_EQ(calls[0].value("p_measurement_basis").toString(), QStringLiteral("scale"));
    // Without a weight the weight is null, the notes the empty text and the basis still sent.
    EXPECT_TRUE(calls[1].contains("p_output_weight_kg") && calls[1].value("p_output_weight_kg").isNull());
    // Compared as a JSON value, because toString() would also give an empty text for null or for
    // an absent key.
    EXPECT_EQ(calls[1].value("p_notes"), QJsonValue(QString()));
    EXPECT_EQ(calls[1].value("p_measurement_basis").toString(), QStringLiteral("none"));
    EXPECT_EQ(alertsInvalidated(), 2);
    EXPECT_TRUE(refreshScheduled());
}

// One write with a reply it must refuse. The state is passed to run as an argument, so the table
// captures nothing from the fixture; message is the whole exception text expected.
struct FloorInvalidReplyCase {
    const char *name;
    std::function<void(AppState &)> run;
    const char *rpc;
    const char *message;
};

TEST_F(FloorOperationsTest, RepliesOfTheWrongShapeFailWithTheirOwnMessage)
{
    const QList<FloorInvalidReplyCase> cases = {
        {"stage", [](AppState &s) {
             runTask(s.completePrimaryProcessingStage("L-1", "scale", "", 10.0));
         }, "complete_primary_processing_stage", "The processing stage service returned an invalid response."},
        {"correction", [](AppState &s) {
             runTask(s.correctPrimaryProcessingMeasurement("RUN-1", "scale fault", 10.0));
         }, "correct_primary_processing_measurement", "The correction service returned invalid data."},
        {"release", [](AppState &s) {
             runTask(s.completeFinalQualityAndRelease("L-1", "", {}, 11.0, 0.0));
         }, "complete_final_quality_and_release", "The final quality service returned an invalid response."},
    };
    for (const FloorInvalidReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // 42 is valid JSON under status 200, so the failure has to come from the check on the
        // reply's shape and not from the request.
        m_backend.onRpc(QLatin1String(c.rpc), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(42)); });
        EXPECT_EQ(floorFailure([&] { c.run(*state); }), QString::fromLatin1(c.message));
    }
    // Still zero after three refused replies: alerts are invalidated only once a reply has been
    // accepted.
    EXPECT_EQ(alertsInvalidated(), 0);
}

TEST_F(FloorOperationsTest, CorrectionSendsTheRunAndRefreshesNothing)
{
    m_backend.onRpc(QStringLiteral("correct_primary_processing_measurement"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"ok", true}}); });
    runTask(state->correctPrimaryProcessingMeasurement(QStringLiteral("RUN-4"), QStringLiteral("  recalibrated "), 590.0));
    // constFirst() needs a non-empty list. The object is copied out, since the list is a temporary
    // that ends with this statement.
    const QJsonObject call = rpcCalls(QStringLiteral("correct_primary_processing_measurement")).constFirst();
    EXPECT_EQ(call.value("p_run").toString(), QStringLiteral("RUN-4"));
    EXPECT_DOUBLE_EQ(call.value("p_corrected_output").toDouble(), 590.0);
    EXPECT_EQ(call.value("p_reason").toString(), QStringLiteral("recalibrated"));
    EXPECT_EQ(alertsInvalidated(), 0);
    EXPECT_FALSE(refreshScheduled());
}

TEST_F(FloorOperationsTest, ReleaseSendsTheFormsLinesAndKeepsOnlyMapRows)
{
    // The text between the two maps must be dropped, so three elements come back as two rows and
    // G-2 moves up to index 1.
    m_backend.onRpc(QStringLiteral("complete_final_quality_and_release"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"output_lot_code", "G-1"}, {"quality_status", "released"}},
                                               "stray", QJsonObject{{"output_lot_code", "G-2"}}});
    });
    const QList<QVariantMap> locations = {{{"location_id", "LOC-BULK"}, {"location_code", "SILO"}, {"storage_method", "bulk"}},
                                          {{"location_id", "LOC-BAG"}, {"location_code", "B-1"}}};
    // The lot travels from aggregate_lot_id through lotId() to p_lot, which is why L-9 is expected
    // in the request.
    FinalQualityForm form({{"aggregate_lot_id", "L-9"}}, locations, {{"checkpoint_output_weight_kg", 1000}});
    GradeOutputLine bulk;
    bulk.grade = QStringLiteral("AA");
    bulk.weightText = QStringLiteral("600");
    bulk.storageLocationId = QStringLiteral("LOC-BULK");
    // Starts as a copy of the bulk line, so a field not overwritten below keeps the bulk value.
    // The weights add up to the checkpoint output: 600 + 380 + 20 rejected = 1000.
    GradeOutputLine bagged = bulk;
    bagged.grade = QStringLiteral("PB");
    bagged.weightText = QStringLiteral("380");
    bagged.storageLocationId = QStringLiteral("LOC-BAG");
    bagged.bagsText = QStringLiteral("6");
    bagged.release = true;
    form.lines = {bulk, bagged};

    const QList<QVariantMap> rows = runTask(state->completeFinalQualityAndRelease(
        form.lotId(), QStringLiteral("  sorted by hand "), form.outputLines(), 10.5, 20.0));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value("output_lot_code").toString(), QStringLiteral("G-2"));

    const QJsonObject call = rpcCalls(QStringLiteral("complete_final_quality_and_release")).constFirst();
    EXPECT_EQ(call.value("p_lot").toString(), QStringLiteral("L-9"));
    EXPECT_DOUBLE_EQ(call.value("p_moisture_percent").toDouble(), 10.5);
    EXPECT_DOUBLE_EQ(call.value("p_rejected_coffee_kg").toDouble(), 20.0);
    EXPECT_EQ(call.value("p_notes").toString(), QStringLiteral("sorted by hand"));
    const QJsonArray outputs = call.value("p_outputs").toArray();
    ASSERT_EQ(outputs.size(), 2);
    const QJsonObject first = outputs[0].toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // also catches a key that is added or dropped.
    EXPECT_EQ(first.keys(), (QStringList{"bag_count", "grade", "grade_conformance_confirmed", "notes", "release",
                                         "storage_location_id", "weight_kg"}));
    EXPECT_TRUE(first.value("bag_count").isNull()); // a bulk line without bags
    EXPECT_EQ(first.value("storage_location_id").toString(), QStringLiteral("LOC-BULK"));
    // Compared as a JSON value, because toBool() would give false for an absent key as well.
    EXPECT_EQ(first.value("release"), QJsonValue(false));
    EXPECT_EQ(outputs[1].toObject().value("bag_count").toInt(), 6);
    EXPECT_EQ(outputs[1].toObject().value("release"), QJsonValue(true));
    EXPECT_EQ(alertsInvalidated(), 1);
    EXPECT_TRUE(refreshScheduled());

    // A null reply holds no rows; a backend failure refreshes nothing more.
    m_backend.onRpc(QStringLiteral("complete_final_quality_and_release"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(QJsonValue::Null)); });
    // Null is accepted as an empty result, unlike the number 42 above, and so it still counts as a
    // completed release: the alert count goes from 1 to 2.
    EXPECT_TRUE(runTask(state->completeFinalQualityAndRelease("L-9", "", {}, 10.5, 0.0)).isEmpty());
    EXPECT_EQ(alertsInvalidated(), 2);
    failRpc("complete_final_quality_and_release", 400);
    EXPECT_EQ(floorFailure([&] { runTask(state->completeFinalQualityAndRelease("L-9", "", {}, 10.5, 0.0)); }),
              QStringLiteral("service unavailable"));
    EXPECT_EQ(alertsInvalidated(), 2);
}

TEST_F(FloorOperationsTest, ReleaseNeedsAnOnlineAggregator)
{
    state->isOnline = false;
    EXPECT_EQ(floorFailure([&] { runTask(state->completeFinalQualityAndRelease("L-9", "", {}, 10.5, 0.0)); }),
              QStringLiteral("Final quality and release requires a verified, online collection-hub operator."));
    // The refusal comes before any request is made, so the backend has recorded none.
    EXPECT_TRUE(rpcCalls(QStringLiteral("complete_final_quality_and_release")).isEmpty());
}

} // namespace
