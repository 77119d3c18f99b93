/*
 * Sends review decisions, count refreshes, document links and queue loads through AppState and
 * checks them against what the fake backend received. Two of the tests walk the same table of
 * decisions, one with accepting answers and one with refusals; the others script the procedures
 * they need by hand. An answer has to be set with onRpc before the task runs, and a later handler
 * for the same procedure takes the place of the earlier one. The sent arguments are read back
 * through rpcCalls, whose list covers the whole test and not just the last step.
 */
#include "admin_fixture.h"
#include "services/app_state.h"

#include "support/log_capture.h"
#include "utils/state_error.h"

#include <QtTest/QTest>

#include <functional>

namespace {

// One review decision: how to send it, the procedure it calls, whether it needs the
// platform-administrator flag, and whether the queue counts follow it.
struct AdminDecisionCase {
    // Has to name the procedure that send really calls: the tests script the answer and look up
    // the request under this name, so a mismatch shows up as an empty call list.
    const char *procedure;
    bool needsPlatformAdmin;
    bool refreshesCounts;
    // Gives back a task that does its work under runTask. The state is taken by reference and has
    // to outlive that task; the lambdas capture nothing, so one table serves the state of any
    // test.
    std::function<QCoro::Task<QVariantMap>(AppState &)> send;
};

QList<AdminDecisionCase> adminDecisionCases()
{
    // Every entry passes std::nullopt as its reason, which the first test expects to arrive as a
    // JSON null. The processor entry states its decision as a bool, where the other four pass a
    // word.
    return {
        {"review_farmer_kyc_decision", false, true,
         [](AppState &s) { return s.reviewFarmerKycApplication(QStringLiteral("verify"), QStringLiteral(" +254711000001 "), std::nullopt); }},
        {"review_aggregator_facility_application", true, false,
         [](AppState &s) {
             return s.reviewAggregatorFacilityApplication(QStringLiteral("+254711000002"), QStringLiteral("verified"),
                                                          QStringLiteral("collection_hub"), std::nullopt);
         }},
        {"review_agrovet_registration", true, true,
         [](AppState &s) { return s.reviewAgrovetRegistrationApplication(QStringLiteral("AG-1"), QStringLiteral("approved"), std::nullopt); }},
        {"review_exporter_application", true, true,
         [](AppState &s) { return s.reviewExporterApplicationDecision(QStringLiteral("EX-1"), QStringLiteral("approved"), std::nullopt); }},
        {"review_processor_application", true, false,
         [](AppState &s) { return s.reviewProcessorApplication(QStringLiteral("PR-1"), true, std::nullopt); }},
    };
}

class AdminDecisionsTest : public AdminFixture
{
};

} // namespace

// Walks the table with a single AppState, so whatever one decision leaves behind must be cleared
// before the next. Three entries expect a refresh of the counts; the facility and the processor
// entries expect none.
TEST_F(AdminDecisionsTest, AVerificationSendsANullReasonAndTheCountsFollow)
{
    for (const AdminDecisionCase &c : adminDecisionCases()) {
        SCOPED_TRACE(c.procedure);
        const QString name = QString::fromLatin1(c.procedure);
        m_backend.onRpc(name, [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "verified"}}); });
        // Without this reset the calls of the entries before would add up, and the wait for
        // exactly one call would never come true.
        countCalls = 0;
        // Emptied so that the total checked below can only come from a refresh made after this
        // decision. Counts held from an earlier entry would already add up to 10.
        state->adminQueueCounts = {};
        const QVariantMap answer = runTask(c.send(*state));
        EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("verified"));
        const QList<QJsonObject> calls = rpcCalls(name);
        // An ASSERT, because calls[0] is read next. The list is never cleared, but each entry
        // calls a different procedure, so one call per name is right on every round.
        ASSERT_EQ(calls.size(), 1);
        // The procedures do not agree on the name of the reason argument, so either key will do.
        // One of them must be present: a missing key gives an undefined value, and isNull() is
        // false for that.
        ASSERT_TRUE(calls[0].contains(QStringLiteral("p_reason")) || calls[0].contains(QStringLiteral("p_review_note")));
        const QJsonValue reason = calls[0].contains(QStringLiteral("p_reason")) ? calls[0].value("p_reason")
                                                                                : calls[0].value("p_review_note");
        EXPECT_TRUE(reason.isNull());
        if (c.refreshesCounts) {
            // The wait allows for a refresh that is still under way when the decision's own task
            // has returned.
            ASSERT_TRUE(QTest::qWaitFor([&] { return countCalls == 1; }, 3000));
            // The sum of the fixture's answer: 2 + 1 + 0 + 4 + 3 = 10. A call is counted when the
            // backend is asked, before the state holds the answer, hence a second wait.
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->totalPendingAdminApprovals() == 10; }, 3000));
            EXPECT_EQ(state->adminQueueCounts.value(QStringLiteral("processors")), 4);
        } else {
            QTest::qWait(30); // a refresh would have been asked by now
            EXPECT_EQ(countCalls, 0);
        }
    }
    // The KYC decision sends the farmer's phone without blanks.
    EXPECT_EQ(rpcCalls(QStringLiteral("review_farmer_kyc_decision"))[0].value("p_target_phone").toString(),
              QStringLiteral("+254711000001"));
}

// The reason loses the blanks at both ends and keeps the one between its two words. The answer
// merely lets the task finish; the checks look at the request.
TEST_F(AdminDecisionsTest, ARejectionSendsTheTrimmedReason)
{
    m_backend.onRpc(QStringLiteral("review_exporter_application"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "rejected"}}); });
    runTask(state->reviewExporterApplicationDecision(QStringLiteral("EX-2"), QStringLiteral("rejected"),
                                                     QStringLiteral("  Licence expired  ")));
    // value(0) gives an empty object when nothing was sent, so a missing call fails the
    // comparisons below instead of reading past the end of the list.
    const QJsonObject sent = rpcCalls(QStringLiteral("review_exporter_application")).value(0);
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("Licence expired"));
    EXPECT_EQ(sent.value("p_exporter_application_id").toString(), QStringLiteral("EX-2"));
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("rejected"));
}

// The device asks no right of its own before a decision: the backend decides who may
// review, and its refusal reaches the caller as it came.
TEST_F(AdminDecisionsTest, DecisionsReachTheBackendWhateverTheDeviceFlagsSay)
{
    // SetUp grants both flags, so they are taken away here. A check on the device for either one
    // would stop the decision early and leave the call list empty.
    state->isComplianceOfficer = false;
    state->isPlatformAdmin = false;
    for (const AdminDecisionCase &c : adminDecisionCases()) {
        SCOPED_TRACE(c.procedure);
        const QString name = QString::fromLatin1(c.procedure);
        m_backend.onRpc(name, [](const QJsonObject &) {
            return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Compliance officer role required."}});
        });
        // The type of the exception is left open. Together with the single request checked next,
        // it shows that the refusal came from the backend and that the decision was not sent
        // again.
        EXPECT_ANY_THROW(runTask(c.send(*state)));
        EXPECT_EQ(rpcCalls(name).size(), 1);
    }
    // Both document reviews are answered with a JSON null and still have to finish normally, since
    // an exception here would leave the test body and fail it.
    m_backend.onRpc(QStringLiteral("review_exporter_compliance_document"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    m_backend.onRpc(QStringLiteral("review_processor_document"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    runTask(state->reviewExporterComplianceDocument(QStringLiteral("DOC-1"), true));
    runTask(state->reviewProcessorDocument(QStringLiteral("DOC-2"), false));
    // One document is accepted and the other is not, so a flag that ignored the argument would
    // fail one of these two checks.
    EXPECT_EQ(rpcCalls(QStringLiteral("review_exporter_compliance_document")).value(0).value("p_verified").toBool(), true);
    EXPECT_EQ(rpcCalls(QStringLiteral("review_processor_document")).value(0).value("p_verified").toBool(), false);
}

// A status of 200 means the backend took the decision, so null, a string or an array in place of a
// map yields an empty map and a log line. An exception would suggest to the caller that the
// decision can be sent again.
TEST_F(AdminDecisionsTest, ADecisionWhoseAnswerIsNotAMapCountsAsRecorded)
{
    const QJsonValue oddAnswers[] = {QJsonValue(), QJsonValue(QStringLiteral("ok")), QJsonValue(QJsonArray{1})};
    for (const QJsonValue &odd : oddAnswers) {
        // The answer is captured by value, since the handler runs later, from within the task.
        m_backend.onRpc(QStringLiteral("review_agrovet_registration"), [odd](const QJsonObject &) { return FakeReply::json(200, odd); });
        // Constructed inside the loop and before the task, so each round looks for the message in
        // a capture of its own.
        LogCapture log;
        QVariantMap answer;
        EXPECT_NO_THROW(answer = runTask(state->reviewAgrovetRegistrationApplication(
                            QStringLiteral("AG-9"), QStringLiteral("rejected"), QStringLiteral("Blurred permit"))));
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_TRUE(log.text().contains(QStringLiteral("The decision was recorded."))) << log.text().toStdString();
    }
    // A refusal of the backend is still an error.
    m_backend.onRpc(QStringLiteral("review_agrovet_registration"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Already reviewed"}});
    });
    EXPECT_ANY_THROW(runTask(state->reviewAgrovetRegistrationApplication(QStringLiteral("AG-9"),
                                                                        QStringLiteral("approved"), std::nullopt)));
}

TEST_F(AdminDecisionsTest, CountsParseMissingKeysAsZeroAndKeepTheHeldOnesOnAnError)
{
    m_backend.onRpc(QStringLiteral("list_admin_queue_counts"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"exporters", 5}, {"duvevor", QJsonValue()}}); });
    const QMap<QString, int> counts = runTask(state->refreshAdminQueueCounts());
    EXPECT_EQ(counts.value(QStringLiteral("exporters")), 5);
    EXPECT_EQ(counts.size(), 5);
    EXPECT_EQ(state->adminQueueCounts.value(QStringLiteral("exporters")), 5);
    EXPECT_EQ(state->totalPendingAdminApprovals(), 5);

    // Two unusable answers: a count that is a word, and an array where an object belongs. The
    // refresh must neither throw nor touch what is held, so the total stays at the 5 of the good
    // answer.
    const QJsonValue bad[] = {QJsonValue(QJsonObject{{"agrovets", "many"}}), QJsonValue(QJsonArray{})};
    for (const QJsonValue &answer : bad) {
        m_backend.onRpc(QStringLiteral("list_admin_queue_counts"), [answer](const QJsonObject &) { return FakeReply::json(200, answer); });
        runTask(state->refreshAdminQueueCounts());
        EXPECT_EQ(state->totalPendingAdminApprovals(), 5);
    }
    // A reset puts zeros in and keeps the keys, which is why the total falls to 0 while the size
    // stays at 5.
    state->resetAdminQueueCounts();
    EXPECT_EQ(state->totalPendingAdminApprovals(), 0);
    EXPECT_EQ(state->adminQueueCounts.size(), 5);
}

TEST_F(AdminDecisionsTest, InspectionLinksUseTheTicketElseASignedUrlInTheCategorysBucket)
{
    // The ticket contains a blank and a slash to show that it is percent-encoded as a query value:
    // "T 1/2" has to end up as T%201%2F2 in the link.
    m_backend.onRpc(QStringLiteral("create_document_inspection_ticket"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"ticket", "T 1/2"}}); });
    const QString ticketLink = runTask(state->createDocumentInspectionUrl(
        QStringLiteral("exporter"), QStringLiteral("EX-1/licence.pdf"), QStringLiteral("DOC-1"), QStringLiteral("Licence")));
    EXPECT_TRUE(ticketLink.endsWith(QStringLiteral("/inspect-doc/?ticket=T%201%2F2"))) << ticketLink.toStdString();
    const QJsonObject ticketCall = rpcCalls(QStringLiteral("create_document_inspection_ticket")).value(0);
    EXPECT_EQ(ticketCall.value("p_category").toString(), QStringLiteral("exporter"));
    EXPECT_EQ(ticketCall.value("p_storage_path").toString(), QStringLiteral("EX-1/licence.pdf"));
    EXPECT_EQ(ticketCall.value("p_friendly_title").toString(), QStringLiteral("Licence"));

    // From here on the ticket is null, which sends the calls below down the other way, to a signed
    // storage URL.
    m_backend.onRpc(QStringLiteral("create_document_inspection_ticket"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"ticket", QJsonValue()}}); });
    // The bucket cannot be built from the category's name: "processor" goes to
    // processor-compliance, while "exporter" goes to exporter-compliance-documents. Each pair is
    // therefore spelled out.
    const std::pair<const char *, const char *> buckets[] = {
        {"exporter", "exporter-compliance-documents"},
        {"export_consignment", "exporter-consignment-documents"},
        {"kyc", "kyc-documents"},
        {"processor", "processor-compliance"},
    };
    for (const auto &[category, bucket] : buckets) {
        const QString path = QStringLiteral("doc-%1.jpg").arg(QString::fromLatin1(category));
        // The object is stored under its bucket and path, such as kyc-documents/doc-kyc.jpg,
        // before a link to it is asked for.
        m_backend.objects().insert(QString::fromLatin1(bucket) + QLatin1Char('/') + path, QByteArray("jpeg"));
        const QString link = runTask(state->createDocumentInspectionUrl(QString::fromLatin1(category), path));
        EXPECT_TRUE(link.contains(QStringLiteral("/object/sign/%1/%2").arg(QString::fromLatin1(bucket), path)))
            << category << " " << link.toStdString();
        const QJsonObject claims = FakeBackend::signedLinkClaims(link);
        // iat and exp are the issue and expiry times of the token in seconds. Their difference of
        // 900 is a life of 15 minutes, whatever the clock says during the run.
        EXPECT_EQ(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 900) << link.toStdString();
    }
    try {
        // An empty path has to end in a StateError. The try block stands in for EXPECT_THROW
        // because the message is checked too, and ADD_FAILURE reports the case in which nothing is
        // thrown.
        runTask(state->createDocumentInspectionUrl(QStringLiteral("exporter"), QString()));
        ADD_FAILURE() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not generate document inspection URL."));
    }
}

TEST_F(AdminDecisionsTest, ReviewQueuesAreEmptyWithoutThePlatformAdministratorFlag)
{
    m_backend.onRpc(QStringLiteral("list_agrovet_registration_queue"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{QJsonObject{{"application_id", "AG-1"}}}); });
    EXPECT_EQ(runTask(state->loadAgrovetRegistrationQueue(QStringLiteral("pending"))).size(), 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("list_agrovet_registration_queue")).value(0).value("p_status_filter").toString(),
              QStringLiteral("pending"));
    // The queue is now cut off on the device: the two loads below give empty lists without an
    // error, and the call count after them is still the one from before.
    state->isPlatformAdmin = false;
    EXPECT_TRUE(runTask(state->loadAgrovetRegistrationQueue(QStringLiteral("pending"))).isEmpty());
    EXPECT_TRUE(runTask(state->loadAggregatorFacilityReviewQueue()).isEmpty());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_agrovet_registration_queue")).size(), 1);
    state->isComplianceOfficer = false;
    // The same load that gave an empty list a moment ago now throws. A missing administrator flag
    // means an empty queue, a missing officer flag is an error.
    EXPECT_THROW(runTask(state->loadAggregatorFacilityReviewQueue()), StateError);
}
