// The due-diligence operations against the fake backend: the one parameter they send,
// the reply shapes they accept, the guard that stops them offline, the log of a refusal,
// and the snapshot rebuilt from a generate result.
#include "exporter/exporter_fixture.h"

#include "platform/backend/backend_errors.h"
#include "services/consignments/consignment_lineage.h"
#include "services/exporter/exporter_errors.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <QtCore/QTimeZone>

namespace {

// Adds to the fixture a way to compare a failure by its text. The tests queue replies with
// answer() or refuse(), run an operation through runTask, then check its result, the recorded
// calls or the log.
class DdsOperationsTest : public ExporterFixture
{
protected:
    // The text a call fails with, or "no failure".
    template <typename Call>
    QString ddsFailureOf(Call call)
    {
        // Catches whatever type is thrown, so a case can expect a message without naming the
        // exception class. A call that wrongly succeeds yields "no failure", which then shows up
        // as a mismatch in the caller's comparison.
        try {
            call();
        } catch (...) {
            return ExporterErrors::shortText(std::current_exception());
        }
        return QStringLiteral("no failure");
    }
};

// Serves both as a whole lineage reply and as the lineage nested in a generate result. Its single
// plot is what the size check of 1 counts.
const QJsonObject kDdsLineage{{"plots", QJsonArray{QJsonObject{{"plot_id", "PLT-1"}}}}, {"complete", true}};

} // namespace

TEST_F(DdsOperationsTest, EachOperationSendsTheConsignmentAndAcceptsOneRecord)
{
    // The lineage and generate replies come wrapped in a one-element array, the approve and
    // snapshot replies as bare objects, so both shapes have to be read as one record.
    answer(QStringLiteral("get_exporter_consignment_lineage"), QJsonArray{kDdsLineage});
    answer(QStringLiteral("generate_exporter_consignment_dds"),
           QJsonArray{QJsonObject{{"status", "complete"}, {"lineage", kDdsLineage}}});
    answer(QStringLiteral("approve_exporter_consignment_dds"), QJsonObject{{"ok", true}});
    // approved_at is present but null: the snapshot must count as complete and still not as
    // approved, so the mere presence of the key is not enough.
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"),
           QJsonObject{{"lineage_sha256", "abc"}, {"approved_at", QJsonValue()}, {"completeness_status", "complete"}});

    const ConsignmentLineage lineage = runTask(state->loadExporterConsignmentLineage(QStringLiteral("c-42")));
    EXPECT_EQ(lineage.value(QStringLiteral("plots")).toList().size(), 1);
    const QVariantMap generated = runTask(state->generateExporterConsignmentDds(QStringLiteral("c-42")));
    EXPECT_EQ(generated.value(QStringLiteral("status")).toString(), QStringLiteral("complete"));
    EXPECT_TRUE(runTask(state->approveExporterConsignmentDds(QStringLiteral("c-42"))).value(QStringLiteral("ok")).toBool());
    const std::optional<DdsSnapshot> snapshot = runTask(state->loadExporterConsignmentDdsSnapshot(QStringLiteral("c-42")));
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(DdsSnapshots::isComplete(*snapshot));
    EXPECT_FALSE(DdsSnapshots::isApproved(*snapshot));

    // Comparing the whole parameter object means an extra parameter fails the test as surely as a
    // wrong id. The size is asserted first because first() needs a non-empty list.
    for (const char *rpc : {"get_exporter_consignment_lineage", "generate_exporter_consignment_dds",
                            "approve_exporter_consignment_dds", "get_exporter_consignment_dds_snapshot"}) {
        ASSERT_EQ(calls.value(QString::fromLatin1(rpc)).size(), 1) << rpc;
        // The extra parentheses keep the braced object one macro argument; the preprocessor would
        // otherwise split it at the comma.
        EXPECT_EQ(calls.value(QString::fromLatin1(rpc)).first(), (QJsonObject{{"p_consignment", "c-42"}})) << rpc;
    }
}

TEST_F(DdsOperationsTest, UnusableRepliesFailWithTheirMessagesAndNoSnapshotIsNone)
{
    // For the snapshot a null reply is a valid answer meaning there is none, whereas the same null
    // makes generate fail in the cases below.
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), QJsonValue());
    EXPECT_FALSE(runTask(state->loadExporterConsignmentDdsSnapshot(QStringLiteral("c-1"))));

    struct Case
    {
        const char *rpc;
        QJsonValue reply;
        std::function<void()> call;
        const char *message;
    };
    // The replies miss the one-record shape in different ways: null, an empty array, a bare
    // number, a bare string, and an array whose only element is a number.
    const QList<Case> cases = {
        {"generate_exporter_consignment_dds", QJsonValue(),
         [this] { runTask(state->generateExporterConsignmentDds(QStringLiteral("c-1"))); }, "DDS generation failed."},
        {"generate_exporter_consignment_dds", QJsonArray(),
         [this] { runTask(state->generateExporterConsignmentDds(QStringLiteral("c-1"))); }, "DDS generation failed."},
        {"approve_exporter_consignment_dds", QJsonValue(7),
         [this] { runTask(state->approveExporterConsignmentDds(QStringLiteral("c-1"))); }, "DDS approval failed."},
        {"get_exporter_consignment_lineage", QJsonValue(QStringLiteral("x")),
         [this] { runTask(state->loadExporterConsignmentLineage(QStringLiteral("c-1"))); },
         "The lineage service returned invalid data."},
        {"get_exporter_consignment_dds_snapshot", QJsonArray{1},
         [this] { runTask(state->loadExporterConsignmentDdsSnapshot(QStringLiteral("c-1"))); },
         "The DDS snapshot service returned invalid data."},
    };
    for (const Case &c : cases) {
        // Set just before the call, since two cases use the same RPC with different replies.
        answer(QString::fromLatin1(c.rpc), c.reply);
        EXPECT_EQ(ddsFailureOf(c.call), QString::fromLatin1(c.message)) << c.rpc;
    }
}

TEST_F(DdsOperationsTest, OfflineStopsEveryOperationBeforeTheBackend)
{
    state->isOnline = false;
    const std::function<void()> calls[] = {
        [this] { runTask(state->loadExporterConsignmentLineage(QStringLiteral("c-1"))); },
        [this] { runTask(state->loadExporterConsignmentDdsSnapshot(QStringLiteral("c-1"))); },
        [this] { runTask(state->generateExporterConsignmentDds(QStringLiteral("c-1"))); },
        [this] { runTask(state->approveExporterConsignmentDds(QStringLiteral("c-1"))); },
    };
    // Starts before the calls so that it spans the four of them.
    LogCapture log;
    for (const auto &call : calls)
        EXPECT_EQ(ddsFailureOf(call), QStringLiteral("DDS evidence") + kGuardTail);
    // The shared path prefix covers whichever RPC might have slipped past the guard.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/")).isEmpty());
    // STACK marks the trace logged for a refused RPC, as the next test shows; being offline must
    // not leave one.
    EXPECT_FALSE(log.text().contains(QStringLiteral("STACK")));
}

TEST_F(DdsOperationsTest, RefusalIsLoggedAndPassedOnUnchanged)
{
    refuse(QStringLiteral("approve_exporter_consignment_dds"), QStringLiteral("Only a manager may approve"));
    LogCapture log;
    // Checks the exception type directly, which ddsFailureOf would reduce to text.
    EXPECT_THROW(runTask(state->approveExporterConsignmentDds(QStringLiteral("c-9"))), PostgrestException);
    // Matches only up to the colon, leaving the error text after it open.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[approveExporterConsignmentDds] RPC approve_exporter_consignment_dds "
                                                   "failed (consignmentId=c-9): ")))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("[approveExporterConsignmentDds] message: Only a manager may approve")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   [approveExporterConsignmentDds STACK]")));
}

TEST(DdsSnapshotRebuild, GenerateResultNeedsStatusAndARecordLineage)
{
    // 12:30:45.005 at three hours ahead of UTC must come out as 09:30:45.005Z, which proves both
    // the conversion to UTC and the zero-padded milliseconds.
    const QDateTime now(QDate(2025, 6, 4), QTime(12, 30, 45, 5), QTimeZone(3 * 3600));
    const QVariantMap lineage{{QStringLiteral("plots"), QVariantList()}};
    // An incomplete status and an empty plot list do not prevent the rebuild; it needs a status
    // and a lineage that is a map.
    const std::optional<DdsSnapshot> rebuilt = DdsSnapshots::fromGenerateResult(
        {{QStringLiteral("status"), QStringLiteral("incomplete")}, {QStringLiteral("lineage"), lineage}}, now);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->value(QStringLiteral("completeness_status")).toString(), QStringLiteral("incomplete"));
    EXPECT_EQ(rebuilt->value(QStringLiteral("generated_at")).toString(), QStringLiteral("2025-06-04T09:30:45.005Z"));
    // Here approved_at was never supplied, and the snapshot again counts as not approved.
    EXPECT_FALSE(DdsSnapshots::isApproved(*rebuilt));
    // The generate result carried no hash, so the key stays absent.
    EXPECT_FALSE(rebuilt->contains(QStringLiteral("lineage_sha256")));

    // Each refusal breaks one condition: first the status is missing, then the lineage is a list
    // instead of a map.
    EXPECT_FALSE(DdsSnapshots::fromGenerateResult({{QStringLiteral("lineage"), lineage}}, now));
    EXPECT_FALSE(DdsSnapshots::fromGenerateResult(
        {{QStringLiteral("status"), QStringLiteral("complete")}, {QStringLiteral("lineage"), QVariantList()}}, now));
}
