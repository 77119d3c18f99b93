// The manager's writes against the fake backend: the hold decision, the disposal, the
// processor application, the compliance document upload with its clean-up, and the
// notification mark-read of both branches.
#include "processing_fixture.h"
#include "services/app_state.h"

#include "support/alert_invalidations.h"
#include "utils/state_error.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

namespace {

// These tests call the write methods of state through runTask while m_backend answers with
// prepared replies, then read back the recorded requests, stored objects or table rows. Failures
// are turned into plain text by deskFailure, so a test can compare the exact sentence a user would
// see. Storage and RPC traffic are checked separately because a document upload uses both, in that
// order.
class ProcessorDeskOperationsTest : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the next line dereferences state, which this class
        // does not create itself.
        ProcessingFixture::SetUp();
        alertsInvalidated.watch(*state);
    }
    // Runs the action and reports its outcome as text: the what() of a std::exception, or "no
    // failure" when nothing was thrown. The fixed text lets a test demand that something failed
    // without naming the message. An exception of another type is not caught here and reaches the
    // test runner.
    static QString deskFailure(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }
    // Creates a file of exactly the given number of 'x' bytes and returns its full path. The QFile
    // closes when it leaves scope, so the content is flushed before the caller can read it. The
    // check is an EXPECT because googletest's ASSERT macros cannot be used in a function that
    // returns a value.
    QString writeFile(const QString &name, qint64 bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        return path;
    }
    // Picks the uploads out of the traffic to the compliance bucket. DELETE requests go to the
    // same endpoint, so without the method filter the clean-up after a failed registration would
    // be counted as a second write.
    QList<FakeRequest> storageWrites() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/storage/v1/object/processor-compliance")))
            if (r.method == "POST" || r.method == "PUT")
                out.append(r);
        return out;
    }
    // Calling this object gives the number of invalidations seen since SetUp began watching, so
    // tests can compare exact counts: one after a successful write, zero after refused ones.
    AlertInvalidations alertsInvalidated;
};

TEST_F(ProcessorDeskOperationsTest, HoldResolutionSendsOneReferenceItemAndRefreshes)
{
    m_backend.onRpc(QStringLiteral("resolve_processed_lot_hold"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{QJsonObject{{"status", "processing_wip"}}}); });
    const QVariantList evidence{QVariantMap{{"reference", "QA-2026-014"}}};
    // The arguments run action, evidence, lot, reason. The blanks around the reason are there on
    // purpose: the request must carry "moisture re-tested" without them.
    const QVariantMap reply = runTask(state->resolveProcessedLotHold(QStringLiteral("override_release"), evidence,
                                                                     QStringLiteral("L-4"), QStringLiteral("  moisture re-tested ")));
    EXPECT_EQ(reply.value("status").toString(), QStringLiteral("processing_wip"));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("resolve_processed_lot_hold"));
    // An ASSERT, because the following lines index calls[0] and must not run on an empty list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_lot").toString(), QStringLiteral("L-4"));
    EXPECT_EQ(calls[0].value("p_action").toString(), QStringLiteral("override_release"));
    EXPECT_EQ(calls[0].value("p_reason").toString(), QStringLiteral("moisture re-tested"));
    EXPECT_EQ(calls[0].value("p_evidence").toArray(), (QJsonArray{QJsonObject{{"reference", "QA-2026-014"}}}));
    EXPECT_EQ(alertsInvalidated(), 1);
    // The hub counts are not reloaded at once; the write leaves a running timer behind. The
    // pointer is tested first so that a missing timer fails the check instead of being
    // dereferenced.
    EXPECT_TRUE(state->processingHubCountsTimer && state->processingHubCountsTimer->isActive());
}

TEST_F(ProcessorDeskOperationsTest, InvalidRepliesAndGuardsFailWithTheirOwnSentences)
{
    struct Case {
        const char *name;
        const char *rpc;
        // The state is passed in as an argument, so a row needs no capture of the fixture. Only
        // the document row captures something, the file path, and it does so by value.
        std::function<void(AppState &)> run;
        const char *invalid;
        const char *guard;
    };
    // The file must really exist: with an unreadable path the upload stops at its own "could not
    // be read" sentence and never gets to the registration reply this table is about.
    const QString doc = writeFile(QStringLiteral("licence.pdf"), 10);
    const QList<Case> cases = {
        {"hold", "resolve_processed_lot_hold",
         [](AppState &s) { runTask(s.resolveProcessedLotHold("reprocess", {}, "L-1", "abc")); },
         "The quality hold resolution service returned an invalid response.",
         "Quality hold resolution requires a verified, online collection-hub operator."},
        {"application", "submit_processor_application",
         [](AppState &s) { runTask(s.submitProcessorApplication("ke", "Nyeri", "Mlima Ltd", "AFA/1", "Plot 4", 100)); },
         "The processor registration service returned an invalid response.",
         "Processor registration requires a verified, online collection-hub operator."},
        {"document", "register_processor_document",
         [doc](AppState &s) { runTask(s.uploadProcessorComplianceDocument("APP-1", "coffee_licence", doc)); },
         "The processor document service returned an invalid response.",
         "Processor compliance document upload requires a verified, online collection-hub operator."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass ended offline, so the flag is set again before each case.
        state->isOnline = true;
        // A bare 7 is valid JSON with status 200, so the transport succeeds and the failure can
        // only come from the check on the reply's shape.
        m_backend.onRpc(QLatin1String(c.rpc), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(7)); });
        EXPECT_EQ(deskFailure([&] { c.run(*state); }), QString::fromLatin1(c.invalid));
        // Taken after the online run, so the equal count below shows that the offline guard acts
        // before any request. For the document case that includes the storage upload, not just the
        // RPC.
        const qsizetype sent = m_backend.requests().size();
        state->isOnline = false;
        EXPECT_EQ(deskFailure([&] { c.run(*state); }), QString::fromLatin1(c.guard));
        EXPECT_EQ(m_backend.requests().size(), sent);
    }
    state->isOnline = false;
    // Disposal stands outside the table because it has no invalid-reply case here: the next test
    // lets it succeed on a null reply.
    EXPECT_EQ(deskFailure([&] { runTask(state->disposeRejectedCoffee("mould", "R-1")); }),
              QStringLiteral("Rejected coffee disposal requires a verified, online collection-hub operator."));
    // No write reached the role alerts.
    EXPECT_EQ(alertsInvalidated(), 0);
}

TEST_F(ProcessorDeskOperationsTest, DisposalAndApplicationParameters)
{
    m_backend.onRpc(QStringLiteral("dispose_rejected_coffee"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    runTask(state->disposeRejectedCoffee(QStringLiteral("  destroyed per regulation "), QStringLiteral("R-7")));
    const QJsonObject disposal = rpcCalls(QStringLiteral("dispose_rejected_coffee")).constFirst();
    // Comparing the whole object also catches an extra or renamed parameter, which checks on
    // single keys would let through.
    EXPECT_EQ(disposal, (QJsonObject{{"p_rejected_coffee_lot_id", "R-7"}, {"p_reason", "destroyed per regulation"}}));

    answerStatus(QStringLiteral("submitted"));
    // The starting value differs from the expected one, so the final check cannot pass on a
    // leftover status.
    state->processorApplicationStatus = QStringLiteral("not_started");
    m_backend.onRpc(QStringLiteral("submit_processor_application"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"processor_application_id", "APP-1"}}); });
    // The licence number comes before the premises, and both are strings, so a swap would still
    // compile; the separate checks below would catch it. Each text is padded to show trimming, and
    // the country code is also upper-cased: " ug " is sent as "UG".
    runTask(state->submitProcessorApplication(QStringLiteral(" ug "), QStringLiteral(" Mbale "), QStringLiteral(" Elgon Mills Ltd "),
                                              QStringLiteral(" UCDA/22 "), QStringLiteral(" Plot 9, Mbale road "), 42000.5));
    const QJsonObject sent = rpcCalls(QStringLiteral("submit_processor_application")).constFirst();
    EXPECT_EQ(sent.value("p_country_code").toString(), QStringLiteral("UG"));
    EXPECT_EQ(sent.value("p_jurisdiction").toString(), QStringLiteral("Mbale"));
    EXPECT_EQ(sent.value("p_legal_name").toString(), QStringLiteral("Elgon Mills Ltd"));
    EXPECT_EQ(sent.value("p_premises").toString(), QStringLiteral("Plot 9, Mbale road"));
    EXPECT_EQ(sent.value("p_licence_number").toString(), QStringLiteral("UCDA/22"));
    EXPECT_DOUBLE_EQ(sent.value("p_capacity").toDouble(), 42000.5);
    // No expiry was given, and the key is still sent with an explicit null instead of being left
    // out.
    EXPECT_TRUE(sent.contains("p_licence_expires") && sent.value("p_licence_expires").isNull());
    // The kept status follows the application just submitted.
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("submitted"));
}

TEST_F(ProcessorDeskOperationsTest, UploadStoresThenRegistersTheDocument)
{
    // The upload instant is part of the object name, so the clock is pinned to make the path
    // predictable. The name holds microseconds: 1767225600123 ms becomes 1767225600123000.
    clock().setNow(QDateTime::fromMSecsSinceEpoch(1767225600123, QTimeZone::utc()));
    const QString doc = writeFile(QStringLiteral("my licence (final).pdf"), 2048);
    m_backend.onRpc(QStringLiteral("register_processor_document"),
                    [](const QJsonObject &p) { return FakeReply::json(200, QJsonObject{{"storage_path", p.value("p_path")}}); });
    runTask(state->uploadProcessorComplianceDocument(QStringLiteral("APP-1"), QStringLiteral("coffee_licence"), doc));
    // The space and the opening bracket are replaced one for one, which gives the double
    // underscore in "my_licence__final_.pdf"; the closing bracket gives the last one.
    const QString path = QStringLiteral("APP-1/coffee_licence-1767225600123000-my_licence__final_.pdf");
    ASSERT_TRUE(m_backend.objects().contains(QStringLiteral("processor-compliance/") + path));
    EXPECT_EQ(m_backend.objects().value(QStringLiteral("processor-compliance/") + path).size(), 2048);
    const QList<FakeRequest> writes = storageWrites();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].method, QByteArray("POST"));
    EXPECT_EQ(writes[0].header("cache-control"), QByteArray("max-age=3600"));
    // Without the upsert header an existing object is refused, and the second upload below depends
    // on that refusal.
    EXPECT_NE(writes[0].header("x-upsert"), QByteArray("true"));
    const QJsonObject registered = rpcCalls(QStringLiteral("register_processor_document")).constFirst();
    // The registered path must equal the stored object's path, without the bucket name. The type
    // and expiry of the file are unknown to the caller and go out as nulls.
    EXPECT_EQ(registered, (QJsonObject{{"p_application", "APP-1"}, {"p_type", "coffee_licence"}, {"p_path", path},
                                       {"p_mime", QJsonValue()}, {"p_expires", QJsonValue()}}));

    // The same object is never written over: a second upload at the same instant fails in
    // storage and registers nothing.
    EXPECT_NE(deskFailure([&] {
                  runTask(state->uploadProcessorComplianceDocument(QStringLiteral("APP-1"), QStringLiteral("coffee_licence"), doc));
              }),
              QStringLiteral("no failure"));
    EXPECT_EQ(rpcCalls(QStringLiteral("register_processor_document")).size(), 1);
}

TEST_F(ProcessorDeskOperationsTest, FailedRegistrationRemovesTheStoredObject)
{
    const QString doc = writeFile(QStringLiteral("permit.pdf"), 64);
    // The file is stored before it is registered, so a failure at this point would leave an object
    // that no record refers to unless the upload takes it away again.
    failRpc("register_processor_document");
    const QString failure = deskFailure([&] {
        runTask(state->uploadProcessorComplianceDocument(QStringLiteral("APP-1"), QStringLiteral("business_permit"), doc));
    });
    // The caller must see the registration's own error; the clean-up that follows must not replace
    // it.
    EXPECT_TRUE(failure.contains(QStringLiteral("service unavailable"))) << failure.toStdString();
    ASSERT_EQ(storageWrites().size(), 1);
    // An empty store alone would also fit an upload that never happened. The single write above
    // and the DELETE below show that the object was stored and then removed.
    EXPECT_TRUE(m_backend.objects().isEmpty());
    bool removed = false;
    for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/storage/v1/object/processor-compliance")))
        removed = removed || r.method == "DELETE";
    EXPECT_TRUE(removed);
}

TEST_F(ProcessorDeskOperationsTest, DocumentsOfAnySizeAreStoredAndAnUnreadableOneSendsNothing)
{
    m_backend.onRpc(QStringLiteral("register_processor_document"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"ok", true}}); });
    // Registration is prepared to succeed, so the failure here can only come from reading the
    // missing file.
    const QString failure = deskFailure([&] {
        runTask(state->uploadProcessorComplianceDocument(QStringLiteral("APP-1"), QStringLiteral("food_hygiene"),
                                                         tempPath(QStringLiteral("missing.pdf"))));
    });
    EXPECT_EQ(failure, QStringLiteral("The selected document could not be read."));
    EXPECT_TRUE(storageWrites().isEmpty());
    // No size limit of the client's own: an empty file and one above 10 MB go up alike.
    const QString empty = writeFile(QStringLiteral("empty.pdf"), 0);
    // This is 10485761 bytes, one more than 10 MB counted in units of 1024.
    const QString large = writeFile(QStringLiteral("large.pdf"), qint64(10) * 1024 * 1024 + 1);
    // The two uploads differ in document code and file name, so their object paths stay apart even
    // if the clock does not move between them.
    runTask(state->uploadProcessorComplianceDocument(QStringLiteral("APP-1"), QStringLiteral("food_hygiene"), empty));
    runTask(state->uploadProcessorComplianceDocument(QStringLiteral("APP-1"), QStringLiteral("tax_compliance"), large));
    EXPECT_EQ(storageWrites().size(), 2);
    EXPECT_EQ(rpcCalls(QStringLiteral("register_processor_document")).size(), 2);
}

TEST_F(ProcessorDeskOperationsTest, MarkReadForAnAggregatorGoesThroughTheUnifiedFeed)
{
    m_backend.onRpc(QStringLiteral("mark_role_notification_event_read"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    // The feed gives this same single row whatever is asked. The last case below therefore shows
    // that the row is matched by its legacy id: for "N-9" a row does come back, but it belongs to
    // "N-2" and must not be marked.
    m_backend.onRpc(QStringLiteral("list_role_notification_events"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"legacy_id", "N-2"}, {"notification_event_id", "E-2"}}});
    });
    // With its event id: no lookup.
    runTask(state->markProcessorNotificationRead(QStringLiteral("N-1"), QStringLiteral("E-1")));
    EXPECT_TRUE(rpcCalls(QStringLiteral("list_role_notification_events")).isEmpty());
    // Without one (the alerts list): looked up by the legacy id first.
    runTask(state->markProcessorNotificationRead(QStringLiteral("N-2"), std::nullopt));
    const QList<QJsonObject> lookups = rpcCalls(QStringLiteral("list_role_notification_events"));
    ASSERT_EQ(lookups.size(), 1);
    EXPECT_EQ(lookups[0].value("p_legacy_source").toString(), QStringLiteral("processor_notifications"));
    const QList<QJsonObject> marks = rpcCalls(QStringLiteral("mark_role_notification_event_read"));
    // Both marks are listed in call order: E-1 was handed in by the caller, E-2 was found through
    // the lookup.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].value("p_notification_event_id").toString(), QStringLiteral("E-1"));
    EXPECT_EQ(marks[1].value("p_notification_event_id").toString(), QStringLiteral("E-2"));
    // Not in the feed: refused, nothing marked.
    EXPECT_EQ(deskFailure([&] { runTask(state->markProcessorNotificationRead(QStringLiteral("N-9"))); }),
              QStringLiteral("Unified processor notification not found for mark-read."));
    EXPECT_EQ(rpcCalls(QStringLiteral("mark_role_notification_event_read")).size(), 2);
}

TEST_F(ProcessorDeskOperationsTest, MarkReadForOtherRolesWritesReadAtInUtc)
{
    // The role decides the branch: an exporter's mark-read updates the notification row itself, so
    // this test prepares table rows and no RPC replies.
    signInAs(UserRole::exporter);
    m_backend.table(QStringLiteral("processor_notifications")).setKey({QStringLiteral("notification_id")});
    addRow(QStringLiteral("processor_notifications"), QJsonObject{{"notification_id", "P-1"}, {"read_at", QJsonValue()}});
    // The second unread row is a control: an update without a filter on the id would fill its
    // read_at as well.
    addRow(QStringLiteral("processor_notifications"), QJsonObject{{"notification_id", "P-2"}, {"read_at", QJsonValue()}});
    // 11:30 in Nairobi is 08:30 UTC, whatever zone the device runs in.
    clock().setNow(QDateTime(QDate(2026, 3, 1), QTime(11, 30), QTimeZone(QByteArrayLiteral("Africa/Nairobi"))));
    runTask(state->markProcessorNotificationRead(QStringLiteral("P-1")));
    const QList<QJsonObject> &rows = m_backend.table(QStringLiteral("processor_notifications")).rows();
    // Compared as text, so the format counts too: milliseconds are written out and the zone is the
    // letter Z, not an offset.
    EXPECT_EQ(rows[0].value("read_at").toString(), QStringLiteral("2026-03-01T08:30:00.000Z"));
    EXPECT_TRUE(rows[1].value("read_at").isNull());
    EXPECT_EQ(alertsInvalidated(), 1);
}

} // namespace
