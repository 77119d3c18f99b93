// The processing floor's backend operations against the fake backend: floor lots with
// progress, the transfer queue and its fallback, the lot handoff, renewal, notifications
// and the held-output release.
#include "processing_fixture.h"

#include "support/alert_invalidations.h"
#include "utils/state_error.h"

#include <QtCore/QElapsedTimer>

#include <qcoro/qcorotask.h>

namespace {

class ProcessingOperationsTest : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        ProcessingFixture::SetUp();
        // Watching starts after the base set-up, which is what creates the state.
        alertsInvalidated.watch(*state);
    }
    // Runs the callable and turns its outcome into text: the message of a thrown std::exception,
    // or the marker "no failure" when it returns normally. Tests compare with an exact message
    // where the wording matters, and with the marker where it is enough that something was thrown.
    static QString failureText(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }
    // Calling this object gives the running count of invalidations, which is not reset between the
    // steps of a test.
    AlertInvalidations alertsInvalidated;
};

// Five rows go in and four come out. The creation dates fall from 5 March for L-1 to 2 March for
// L-4, so newest first gives the same order as the ids.
TEST_F(ProcessingOperationsTest, LotsInWorkAreMergedWithTheirProgressInOrder)
{
    QJsonObject own = floorLot("L-1", "processing_wip");
    // The 820 differs from the 600 that the progress reply carries, so the check on the weight
    // shows which of the two won.
    own.insert("total_weight_kg", 820);
    own.insert("created_at", "2026-03-05T08:00:00Z");
    QJsonObject bare = floorLot("L-2", "processing_wip");
    bare.insert("created_at", "2026-03-04T08:00:00Z");
    // The lot whose progress call fails sits between others, which shows that one failure neither
    // aborts the load nor shifts its neighbours.
    QJsonObject failing = floorLot("L-3", "processing_wip");
    failing.insert("created_at", "2026-03-03T08:00:00Z");
    QJsonObject held = floorLot("L-4", "held");
    held.insert("created_at", "2026-03-02T08:00:00Z");
    // This state is outside the five the read asks for, so the row must be filtered out although
    // it is in the table.
    QJsonObject reception = floorLot("L-6", "available_reception");
    for (const QJsonObject &row : {own, bare, failing, held, reception})
        addRow(QStringLiteral("aggregate_lots"), row);
    m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"), [](const QJsonObject &p) {
        if (p.value("p_lot").toString() == QLatin1String("L-3"))
            return FakeReply::json(500, QJsonObject{{"message", "progress unavailable"}});
        return FakeReply::json(200, QJsonObject{{"accepted_input_weight_kg", 600}, {"next_stage", "drying"}});
    });

    const QList<QVariantMap> lots = runTask(state->loadProcessingLots());
    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_EQ(lots.size(), 4);
    QStringList ids;
    for (const QVariantMap &lot : lots)
        ids << lot.value("aggregate_lot_id").toString();
    EXPECT_EQ(ids, (QStringList{"L-1", "L-2", "L-3", "L-4"}));
    // Its own weight stays; a lot without one takes the accepted input.
    EXPECT_EQ(lots[0].value("total_weight_kg").toInt(), 820);
    EXPECT_EQ(lots[0].value("processing_progress").toMap().value("next_stage").toString(), QStringLiteral("drying"));
    EXPECT_EQ(lots[1].value("total_weight_kg").toInt(), 600);
    // A failed progress leaves the lot as it came.
    EXPECT_FALSE(lots[2].contains("processing_progress"));
    EXPECT_FALSE(lots[3].contains("processing_progress"));
    // Only lots in work ask for progress; the read sends the five floor states and no
    // facility filter or limit (the backend decides which lots the reader sees).
    EXPECT_EQ(rpcCalls(QStringLiteral("get_primary_processing_lot_progress")).size(), 3);
    const auto read = reads(QStringLiteral("aggregate_lots")).constFirst();
    EXPECT_EQ(param(read, QStringLiteral("processing_state")),
              QStringLiteral("in.(pending_processing_acceptance,processing_wip,parchment_ready_for_dispatch,"
                             "awaiting_quality_release,held)"));
    EXPECT_EQ(param(read, QStringLiteral("order")), QStringLiteral("created_at.desc.nullslast"));
    EXPECT_TRUE(param(read, QStringLiteral("facility_id")).isEmpty());
    EXPECT_TRUE(param(read, QStringLiteral("limit")).isEmpty());
}

// The same three rows are loaded twice and only the facility type changes in between, so the drop
// from three lots to one comes from the product form and not from the processing state.
TEST_F(ProcessingOperationsTest, DryMillKeepsOnlyDryParchment)
{
    addRow(QStringLiteral("aggregate_lots"), floorLot("L-1", "held", "dry_parchment"));
    addRow(QStringLiteral("aggregate_lots"), floorLot("L-2", "held", "green_coffee"));
    addRow(QStringLiteral("aggregate_lots"), floorLot("L-3", "awaiting_quality_release", "wet_parchment"));
    EXPECT_EQ(runTask(state->loadProcessingLots()).size(), 3);
    // The type is read at load time, so changing the field is enough and no new sign-in is needed.
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    const QList<QVariantMap> lots = runTask(state->loadProcessingLots());
    ASSERT_EQ(lots.size(), 1);
    EXPECT_EQ(lots.first().value("aggregate_lot_id").toString(), QStringLiteral("L-1"));
}

TEST_F(ProcessingOperationsTest, ProgressReplyThatIsNotAMapFails)
{
    // The reply has status 200 and is valid JSON, so the failure comes from checking its shape and
    // not from the transport.
    answerList("get_primary_processing_lot_progress", QJsonArray{1, 2});
    EXPECT_EQ(failureText([&] { runTask(state->loadPrimaryProcessingLotProgress(QStringLiteral("L-1"))); }),
              QStringLiteral("The processing progress service returned invalid data."));
    // The request was still sent with the lot id, as the shape can only be checked once the reply
    // is in.
    EXPECT_EQ(rpcCalls(QStringLiteral("get_primary_processing_lot_progress")).constFirst().value("p_lot").toString(),
              QStringLiteral("L-1"));
}

// Covers three outcomes in turn: a usable reply that leaves the table unread, two kinds of
// unusable reply that make the load read the table, and a failed guard that throws.
TEST_F(ProcessingOperationsTest, TransferQueueFallsBackToTheIssuedRows)
{
    answerList("list_scoped_issued_processing_transfers", QJsonArray{QJsonObject{{"transfer_id", "T-9"}}});
    QList<QVariantMap> rows = runTask(state->loadIncomingProcessingTransfers());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("list_scoped_issued_processing_transfers")).constFirst().value("p_limit").toInt(),
              25);
    EXPECT_TRUE(reads(QStringLiteral("internal_lot_transfers")).isEmpty());

    // A failing procedure and one answering something other than a list of maps both
    // read the table.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // Clearing the recorded requests makes constFirst below pick the table read of this pass
        // and not that of the previous one.
        m_backend.clearRequests();
        if (variant == 0)
            failRpc("list_scoped_issued_processing_transfers");
        else
            answerList("list_scoped_issued_processing_transfers", QJsonArray{QJsonObject{{"transfer_id", "T-1"}}, 7});
        // The rows are added again in each pass, so the table is emptied first. Otherwise the
        // second pass would find T-2 twice and the size check would fail.
        m_backend.table(QStringLiteral("internal_lot_transfers")).clear();
        addRow(QStringLiteral("internal_lot_transfers"),
               QJsonObject{{"id", "T-2"}, {"transfer_id", "T-2"}, {"facility_id", kProcessingFacility},
                           {"status", "issued"}, {"issued_at", "2026-03-02T10:00:00Z"}});
        // The accepted transfer is newer than T-2, so without the status filter it would be
        // returned too and would come first.
        addRow(QStringLiteral("internal_lot_transfers"),
               QJsonObject{{"id", "T-4"}, {"transfer_id", "T-4"}, {"facility_id", kProcessingFacility},
                           {"status", "accepted"}, {"issued_at", "2026-03-04T10:00:00Z"}});
        rows = runTask(state->loadIncomingProcessingTransfers());
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().value("transfer_id").toString(), QStringLiteral("T-2"));
        const auto read = reads(QStringLiteral("internal_lot_transfers")).constFirst();
        EXPECT_TRUE(param(read, QStringLiteral("facility_id")).isEmpty());
        EXPECT_EQ(param(read, QStringLiteral("status")), QStringLiteral("eq.issued"));
        EXPECT_EQ(param(read, QStringLiteral("order")), QStringLiteral("issued_at.desc.nullslast"));
        EXPECT_EQ(param(read, QStringLiteral("limit")), QStringLiteral("25"));
    }

    // The guard fails without a fallback.
    state->isOnline = false;
    EXPECT_EQ(failureText([&] { runTask(state->loadIncomingProcessingTransfers()); }),
              QStringLiteral("Processing incoming queue requires a verified, online collection-hub operator."));
}

// The two handoff calls share their after-effects: each success adds one alert invalidation and
// starts the counts timer, and a failure does neither. The counts therefore run 1, 2 and stay at
// 2.
TEST_F(ProcessingOperationsTest, IssueAndAcceptSendTheirParametersAndRefreshOnlyOnSuccess)
{
    m_backend.onRpc(QStringLiteral("issue_lot_to_processing"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "pending_processing_acceptance"}}); });
    // The accept reply wraps its map in a one-element list while the issue reply is a plain map.
    // Both must reach the caller as a single map with a status.
    m_backend.onRpc(QStringLiteral("accept_lot_for_processing"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{QJsonObject{{"status", "parchment_ready_for_dispatch"}}}); });

    // The reason has text inside its blanks and is trimmed to "late truck". The notes are blanks
    // alone, and the last argument is absent, so the three optional texts cover three different
    // cases.
    const QVariantMap issued = runTask(state->issueLotToProcessing(QStringLiteral("L-1"), QStringLiteral("  late truck "),
                                                                   QStringLiteral("  "), std::nullopt));
    EXPECT_EQ(issued.value("status").toString(), QStringLiteral("pending_processing_acceptance"));
    const QJsonObject issue = rpcCalls(QStringLiteral("issue_lot_to_processing")).constFirst();
    EXPECT_EQ(issue.value("p_lot").toString(), QStringLiteral("L-1"));
    EXPECT_EQ(issue.value("p_manager_override_reason").toString(), QStringLiteral("late truck"));
    // Blanks the caller passed are sent as an empty text; none is null.
    EXPECT_EQ(issue.value("p_notes"), QJsonValue(QString()));
    // An absent optional goes out as null, which keeps "not given" apart from "given but blank".
    EXPECT_TRUE(issue.value("p_handover_note_path").isNull());
    EXPECT_EQ(alertsInvalidated(), 1);
    // The pointer is asserted first because the next line dereferences it, and a failed
    // expectation would not stop the test.
    ASSERT_NE(state->processingHubCountsTimer, nullptr);
    EXPECT_TRUE(state->processingHubCountsTimer->isActive());

    const QVariantMap accepted = runTask(state->acceptLotForProcessing(false, QStringLiteral("T-7")));
    EXPECT_EQ(accepted.value("status").toString(), QStringLiteral("parchment_ready_for_dispatch"));
    const QJsonObject accept = rpcCalls(QStringLiteral("accept_lot_for_processing")).constFirst();
    EXPECT_EQ(accept.value("p_transfer").toString(), QStringLiteral("T-7"));
    // Comparing with a JSON false is stricter than toBool, which would also give false if the key
    // were missing.
    EXPECT_EQ(accept.value("p_accept"), QJsonValue(false));
    // The argument left out still appears in the request, as an explicit null.
    EXPECT_TRUE(accept.contains("p_notes") && accept.value("p_notes").isNull());
    EXPECT_EQ(alertsInvalidated(), 2);

    // A failure reaches the caller and neither refreshes nor invalidates anything.
    state->processingHubCountsTimer->stop();
    failRpc("accept_lot_for_processing", 400);
    // The exact text is not pinned here, only that the call throws.
    EXPECT_NE(failureText([&] { runTask(state->acceptLotForProcessing(true, QStringLiteral("T-8"))); }),
              QStringLiteral("no failure"));
    failRpc("issue_lot_to_processing", 400);
    EXPECT_NE(failureText([&] { runTask(state->issueLotToProcessing(QStringLiteral("L-2"), std::nullopt, std::nullopt)); }),
              QStringLiteral("no failure"));
    EXPECT_EQ(alertsInvalidated(), 2);
    EXPECT_FALSE(state->processingHubCountsTimer->isActive());
}

TEST_F(ProcessingOperationsTest, RenewalRereadsTheStatus)
{
    answerStatus(QStringLiteral("renewal_pending"));
    // Starts from a value that differs from the backend's answer, and the renewal reply itself
    // carries no status. The later renewal_pending can therefore only come from asking for the
    // applications again.
    state->processorApplicationStatus = QStringLiteral("approved");
    m_backend.onRpc(QStringLiteral("start_processor_renewal"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"processor_application_id", "APP-1"}}); });
    const QVariantMap reply = runTask(state->startProcessorRenewal());
    EXPECT_EQ(reply.value("processor_application_id").toString(), QStringLiteral("APP-1"));
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("renewal_pending"));

    // A list holding a number has no map to unwrap, so it is refused even though the request
    // succeeded.
    answerList("start_processor_renewal", QJsonArray{1});
    EXPECT_EQ(failureText([&] { runTask(state->startProcessorRenewal()); }),
              QStringLiteral("The processor renewal service returned an invalid response."));
    // The renewal procedure still has its malformed reply registered, so the different message
    // shows that the connection guard is what stops the call.
    state->isOnline = false;
    EXPECT_EQ(failureText([&] { runTask(state->startProcessorRenewal()); }),
              QStringLiteral("Processor approval renewal requires a verified, online collection-hub operator."));
}

// The status follows the order of the rows: the first decides, even when a later one is approved.
// Loading and refreshing share this rule but differ in what is checked on failure.
TEST_F(ProcessingOperationsTest, ApplicationsKeepTheFirstRowsStatus)
{
    m_backend.onRpc(QStringLiteral("list_current_facility_processor_applications"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"status", "changes_requested"}}, QJsonObject{{"status", "approved"}}});
    });
    int notified = 0;
    state->addListener([&notified] { ++notified; });
    EXPECT_EQ(runTask(state->loadProcessorApplications()).size(), 2);
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("changes_requested"));
    // Two rows still lead to a single notification, as listeners are told once per load and not
    // once per row.
    EXPECT_EQ(notified, 1);
    // An empty status makes the fixture answer with no application at all, which the state records
    // as not_started and not as an empty text.
    answerStatus(QString());
    runTask(state->refreshProcessorApplicationStatus());
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("not_started"));
    // A failing refresh keeps the status and tells nobody.
    failRpc("list_current_facility_processor_applications");
    state->processorApplicationStatus = QStringLiteral("approved");
    // The count is reset because the earlier load and refresh may have raised it, and the check
    // below is about the failing refresh alone.
    notified = 0;
    // The task must finish without throwing, since nothing here catches an exception.
    runTask(state->refreshProcessorApplicationStatus());
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("approved"));
    EXPECT_EQ(notified, 0);
}

// Exercises both routes to the notifications: a replaceable function for the aggregator, and a
// procedure with a table behind it for the exporter.
TEST_F(ProcessingOperationsTest, NotificationsByRole)
{
    // The aggregator reads the unified role events, mapped to notification rows.
    QString askedSource;
    int askedLimit = 0;
    // The event uses other key names than a notification row. legacy_id has to come out as
    // notification_id, occurred_at as created_at, and title under its own name.
    const QList<QVariantMap> events{QVariantMap{{"legacy_id", "N-1"}, {"occurred_at", "2026-03-01T08:00:00Z"},
                                                {"title", "Approved"}, {"notification_event_id", "E-1"}}};
    QString askedRole;
    // The coroutine reads its captures through the lambda object, so that object must live until
    // the task is done. Keeping it in the state's member ensures this, whereas a temporary lambda
    // would leave the captures dangling.
    state->processingNeighbours.loadRoleNotificationEvents =
        [events, &askedSource, &askedLimit, &askedRole](QString source, int limit,
                                                        QString role) -> QCoro::Task<QList<QVariantMap>> {
        askedSource = source;
        askedLimit = limit;
        askedRole = role;
        co_return events;
    };
    const QList<QVariantMap> mine = runTask(state->loadProcessorNotifications());
    EXPECT_EQ(askedSource, QStringLiteral("processor_notifications"));
    EXPECT_EQ(askedLimit, 25);
    EXPECT_EQ(askedRole, QStringLiteral("aggregator"));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.first().value("notification_id").toString(), QStringLiteral("N-1"));
    EXPECT_EQ(mine.first().value("created_at").toString(), QStringLiteral("2026-03-01T08:00:00Z"));
    EXPECT_EQ(mine.first().value("title").toString(), QStringLiteral("Approved"));

    // Other roles: the scoped procedure, else the newest table rows (the backend decides
    // which the reader sees).
    signInAs(UserRole::exporter);
    answerList("list_scoped_processor_notifications", QJsonArray{QJsonObject{{"notification_id", "S-1"}}});
    EXPECT_EQ(runTask(state->loadProcessorNotifications()).constFirst().value("notification_id").toString(),
              QStringLiteral("S-1"));
    EXPECT_EQ(rpcCalls(QStringLiteral("list_scoped_processor_notifications")).constFirst().value("p_limit").toInt(), 25);
    failRpc("list_scoped_processor_notifications");
    addRow(QStringLiteral("processor_notifications"),
           QJsonObject{{"id", "P-1"}, {"notification_id", "P-1"}, {"facility_id", kProcessingFacility}, {"created_at", "2026-03-01T08:00:00Z"}});
    // The newer row belongs to another facility. It must be returned, and first, which shows that
    // the client does not filter by facility itself.
    addRow(QStringLiteral("processor_notifications"),
           QJsonObject{{"id", "P-2"}, {"notification_id", "P-2"}, {"facility_id", "FAC-OTHER"}, {"created_at", "2026-03-02T08:00:00Z"}});
    const QList<QVariantMap> fallback = runTask(state->loadProcessorNotifications());
    ASSERT_EQ(fallback.size(), 2);
    EXPECT_EQ(fallback.first().value("notification_id").toString(), QStringLiteral("P-2"));
    const auto read = reads(QStringLiteral("processor_notifications")).constFirst();
    EXPECT_EQ(param(read, QStringLiteral("limit")), QStringLiteral("25"));
    EXPECT_EQ(param(read, QStringLiteral("order")), QStringLiteral("created_at.desc"));
    EXPECT_TRUE(param(read, QStringLiteral("facility_id")).isEmpty());
}

// The notes are trimmed like the handoff reason, and the evidence list may mix a plain reference
// with a file path. Both go out as given, in the caller's order.
TEST_F(ProcessingOperationsTest, HeldReleaseSendsEvidenceInOrderAndRefreshes)
{
    m_backend.onRpc(QStringLiteral("release_held_processed_inventory_lot"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "finished_available"}}); });
    runTask(state->releaseHeldProcessedInventoryLot(QStringLiteral("P-1"), QStringLiteral("  moisture ok  "),
                                                    {QStringLiteral("LAB-7"), QStringLiteral("processing/P-1/a.jpg")}));
    const QJsonObject sent = rpcCalls(QStringLiteral("release_held_processed_inventory_lot")).constFirst();
    EXPECT_EQ(sent.value("p_processed_inventory_lot_id").toString(), QStringLiteral("P-1"));
    EXPECT_EQ(sent.value("p_notes").toString(), QStringLiteral("moisture ok"));
    EXPECT_EQ(sent.value("p_evidence").toArray(), (QJsonArray{"LAB-7", "processing/P-1/a.jpg"}));
    EXPECT_EQ(alertsInvalidated(), 1);
    // The null test comes first in the expression, so a timer that was never created fails the
    // check instead of crashing.
    EXPECT_TRUE(state->processingHubCountsTimer && state->processingHubCountsTimer->isActive());
}

TEST_F(ProcessingOperationsTest, LossAndQuarantineListsDropItemsThatAreNotMaps)
{
    // Of the three items, the number and the text are dropped and the one map is kept, so a mixed
    // reply shortens the list and does not fail it.
    answerList("list_processing_loss_summaries", QJsonArray{QJsonObject{{"lot_code", "A"}}, 3, "x"});
    EXPECT_EQ(runTask(state->loadProcessingLossSummaries()).size(), 1);
    // A JSON null in place of a list counts as no rows, not as an invalid reply.
    m_backend.onRpc(QStringLiteral("list_quarantined_rejected_coffee"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    EXPECT_TRUE(runTask(state->loadQuarantinedRejectedCoffee()).isEmpty());
    state->isOnline = false;
    EXPECT_EQ(failureText([&] { runTask(state->loadProcessingLossSummaries()); }),
              QStringLiteral("Processing loss report requires a verified, online collection-hub operator."));
}

// Measures how many progress calls overlap. One call at a time would give a peak of 1 and groups
// of four a peak of 4, so a peak above 4 rules out both.
TEST_F(ProcessingOperationsTest, ProgressCallsAreNotHeldBackByABound)
{
    constexpr int kLots = 12;
    constexpr int kReplyMs = 200;
    for (int i = 0; i < kLots; ++i) {
        // The number is padded to two digits, giving W-00 to W-11. The temporary byte array behind
        // constData lives until the end of this statement, which is long enough because floorLot
        // builds its JSON before then.
        QJsonObject lot = floorLot(QStringLiteral("W-%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(), "processing_wip");
        // The minutes count down while the index counts up: W-00 is created at 08:59 and W-11 at
        // 08:48. Newest first therefore gives the index order that the last loop expects.
        lot.insert("created_at", QStringLiteral("2026-03-01T08:%1:00Z").arg(59 - i, 2, 10, QLatin1Char('0')));
        addRow(QStringLiteral("aggregate_lots"), lot);
    }
    // Each reply leaves kReplyMs after its request came in; a request that arrives while
    // earlier ones are still unanswered sees them outstanding.
    QElapsedTimer since;
    since.start();
    QList<qint64> arrivals;
    int mostOutstanding = 0;
    m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"), [&](const QJsonObject &p) {
        const qint64 now = since.elapsed();
        // Starts at 1 to count the request that has just arrived.
        int outstanding = 1;
        for (qint64 at : std::as_const(arrivals))
            if (at + kReplyMs - 5 > now)
                ++outstanding;
        arrivals.append(now);
        mostOutstanding = std::max(mostOutstanding, outstanding);
        // The reply echoes the lot it was asked about, so the loop at the end can tell if
        // overlapping replies were attached to the wrong lots.
        FakeReply reply = FakeReply::json(200, QJsonObject{{"lot_code", p.value("p_lot")}, {"accepted_input_weight_kg", 100}});
        reply.delayMs = kReplyMs;
        return reply;
    });
    const QList<QVariantMap> lots = runTask(state->loadProcessingLots());
    ASSERT_EQ(lots.size(), kLots);
    EXPECT_EQ(arrivals.size(), kLots);
    // Every call is started at once: more than four overlap (the HTTP connections to one
    // host are the only limit left).
    EXPECT_GT(mostOutstanding, 4);
    // Every lot got its own progress, in the table's order.
    for (int i = 0; i < kLots; ++i) {
        const QString id = QStringLiteral("W-%1").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(lots[i].value("aggregate_lot_id").toString(), id);
        EXPECT_EQ(lots[i].value("processing_progress").toMap().value("lot_code").toString(), id);
    }
}

} // namespace
