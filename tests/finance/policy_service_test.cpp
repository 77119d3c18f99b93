// The cooperative policy service against the fake backend.
#include "finance_fixture.h"
#include "platform/backend/backend_errors.h"
#include "services/app_state.h"
#include "services/finance/cooperative_policy_service.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::arr;
using FinanceTest::obj;
using FinanceTest::rpcBodies;
using S = CooperativePolicyService;

// Runs the operations of CooperativePolicyService against a fake backend and checks both what they
// return or throw and the JSON bodies they send. A test registers a reply for a procedure or fills
// a fake table, runs the operation through runTask, then reads the recorded requests back from
// m_backend. That order matters: a reply registered later for the same procedure takes the place
// of the earlier one, and recorded bodies pile up until clearRequests. The error paths are told
// apart by type: a backend refusal arrives as PostgrestException, while a result of the wrong
// shape or an absent client arrives as StateError.
class PolicyServiceTest : public BackendFixture
{
protected:
    // The handler captures the value by copy, because it runs after this call has returned. It
    // ignores the parameters it is given, so a wrong request still gets this answer; the sent body
    // has to be checked separately with onlyBody or rpcBodies.
    void answer(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // The caller of the operation sees this reply as a PostgrestException carrying the message,
    // with code P0001 and status 400, as the guard test below spells out.
    void refuse(const QString &procedure, const QString &message)
    {
        m_backend.onRpc(procedure, [message](const QJsonObject &) { return FinanceTest::refusal(message); });
    }
    // Also asserts that the procedure was called exactly once since the requests were last
    // cleared. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    // After a failed count the test goes on, and value(0) then gives an empty object for an empty
    // list instead of reading out of range.
    QJsonObject onlyBody(const QString &procedure)
    {
        const QList<QJsonObject> bodies = rpcBodies(m_backend, procedure);
        EXPECT_EQ(bodies.size(), 1) << procedure.toStdString();
        return bodies.value(0);
    }
    // Builds a fresh draft on each call, so a test can clear fields in its copy without touching
    // another. The amounts differ from one another, so two swapped parameters would show in the
    // body comparison.
    static CooperativePolicyDraft sampleDraft()
    {
        CooperativePolicyDraft draft;
        draft.season = QStringLiteral("2026");
        draft.settlementSchedule = QStringLiteral("seasonal_payroll");
        draft.deductionCapPercentage = Money::fromWhole(70);
        // The half shilling shows that amounts keep their fraction on the way out. The literal
        // reads as a number, so the parse result can be dereferenced directly.
        draft.maxCreditPerFarmer = *Money::parse(QStringLiteral("49999.5"));
        draft.guaranteeExposureLimit = Money::fromWhole(500000);
        draft.newMemberBaseLimit = Money::fromWhole(40000);
        draft.waterfallOrder = {QStringLiteral("agrovet_credit"), QStringLiteral("levies"), QStringLiteral("prior_coop_loans")};
        draft.inputCreditApprovalMode = QStringLiteral("threshold_split");
        draft.inputCreditFinanceThresholdKes = Money::fromWhole(25000);
        draft.creditLimitMethod = QStringLiteral("hybrid");
        draft.defaultPaymentChannel = QStringLiteral("cash");
        // A default Money is zero, and the body below expects 0 for it: a zero limit is sent and
        // not treated as unset.
        draft.offlineCashLimit = Money();
        draft.disputeSlaHours = 48;
        return draft;
    }
};

// Rows go in out of order. The season sorts first, descending, then the version, and a missing
// value comes after the present ones. Season 2026 holds versions 2, 1 and none, giving c, b, e;
// then comes a from 2025; d is last in spite of its version 9, because it has no season.
TEST_F(PolicyServiceTest, PoliciesNewestSeasonThenVersionNullsLast)
{
    FakeTable &table = m_backend.table(QStringLiteral("cooperative_season_policies"));
    table.insert(obj(R"({"policy_id": "a", "season": "2025", "version": 1})"));
    table.insert(obj(R"({"policy_id": "b", "season": "2026", "version": 1})"));
    table.insert(obj(R"({"policy_id": "c", "season": "2026", "version": 2})"));
    table.insert(obj(R"({"policy_id": "d", "version": 9})"));
    table.insert(obj(R"({"policy_id": "e", "season": "2026"})"));
    const QList<QVariantMap> rows = runTask(S::policies());
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids.append(row.value(QStringLiteral("policy_id")).toString());
    EXPECT_EQ(ids, (QStringList{"c", "b", "e", "a", "d"}));
    // The query itself is checked too, since the right row order alone would not show that the
    // service asked the backend for it.
    const FakeRequest request = m_backend.requestsTo(QStringLiteral("/rest/v1/cooperative_season_policies")).last();
    EXPECT_TRUE(request.params().contains({QStringLiteral("order"), QStringLiteral("season.desc.nullslast,version.desc.nullslast")}));

    // The lookup returns an optional: one matching row fills it, and no match leaves it empty
    // without an error.
    EXPECT_EQ(runTask(S::policyById(QStringLiteral("b")))->value(QStringLiteral("season")).toString(), QStringLiteral("2026"));
    EXPECT_FALSE(runTask(S::policyById(QStringLiteral("zzz"))).has_value());
    // A second row with the id b makes the lookup ambiguous, and that is an error; neither row is
    // picked.
    table.insert(obj(R"({"policy_id": "b", "season": "copy"})"));
    EXPECT_THROW(runTask(S::policyById(QStringLiteral("b"))), PostgrestException);
}

// Separates three ways a field can travel: with its value, as an empty text, or with its key left
// out. Creation and update treat empty fields differently, so the same emptied draft goes through
// both.
TEST_F(PolicyServiceTest, DraftParametersSentOmittedAndEmpty)
{
    answer(QStringLiteral("create_cooperative_season_policy_draft"), QStringLiteral("pol-9"));
    EXPECT_EQ(runTask(S::createCooperativePolicyDraft(sampleDraft())), QStringLiteral("pol-9"));
    // Comparing whole objects makes an extra or a missing key fail as well as a wrong value.
    // Amounts are expected as JSON numbers, for example 49999.5, not as texts.
    EXPECT_EQ(onlyBody(QStringLiteral("create_cooperative_season_policy_draft")),
              obj(R"({"p_season": "2026", "p_settlement_schedule": "seasonal_payroll", "p_deduction_cap_percentage": 70,
                      "p_max_credit_per_farmer": 49999.5, "p_guarantee_exposure_limit": 500000,
                      "p_new_member_base_limit": 40000, "p_waterfall_order": ["agrovet_credit", "levies", "prior_coop_loans"],
                      "p_input_credit_approval_mode": "threshold_split", "p_input_credit_finance_threshold_kes": 25000,
                      "p_credit_limit_method": "hybrid", "p_default_payment_channel": "cash", "p_offline_cash_limit": 0,
                      "p_dispute_sla_hours": 48})"));

    // Empty method, channel and waterfall: the create sends the texts empty and leaves the
    // waterfall out; the update leaves all three out and never sends the season.
    CooperativePolicyDraft empty = sampleDraft();
    empty.creditLimitMethod.clear();
    empty.defaultPaymentChannel.clear();
    empty.waterfallOrder.clear();
    // Without this, the creation above would still be recorded and onlyBody would count two calls.
    m_backend.clearRequests();
    answer(QStringLiteral("create_cooperative_season_policy_draft"), QJsonValue(QJsonValue::Null));
    // A JSON null result comes back as the text "null", neither an empty id nor an error.
    EXPECT_EQ(runTask(S::createCooperativePolicyDraft(empty)), QStringLiteral("null"));
    const QJsonObject created = onlyBody(QStringLiteral("create_cooperative_season_policy_draft"));
    // An empty JSON string is not equal to the undefined value that value() gives for an absent
    // key, so this also proves that the key was sent.
    EXPECT_EQ(created.value(QStringLiteral("p_credit_limit_method")), QJsonValue(QString()));
    EXPECT_EQ(created.value(QStringLiteral("p_default_payment_channel")), QJsonValue(QString()));
    EXPECT_FALSE(created.contains(QStringLiteral("p_waterfall_order")));

    // A 204 has no body, so the update has to complete without reading a result.
    m_backend.onRpc(QStringLiteral("update_cooperative_policy_draft"), [](const QJsonObject &) { return FakeReply::empty(204); });
    runTask(S::updateCooperativePolicyDraft(QStringLiteral("pol-9"), empty));
    const QJsonObject updated = onlyBody(QStringLiteral("update_cooperative_policy_draft"));
    EXPECT_EQ(updated.value(QStringLiteral("p_policy_id")).toString(), QStringLiteral("pol-9"));
    for (const char *absent : {"p_season", "p_credit_limit_method", "p_default_payment_channel", "p_waterfall_order"})
        EXPECT_FALSE(updated.contains(QLatin1String(absent))) << absent;
    // The full draft has thirteen parameters. Taking away the season, method, channel and
    // waterfall leaves nine, and p_policy_id makes ten, so no other field was dropped or added.
    EXPECT_EQ(updated.size(), 10);
}

// The seven procedures are answered first, each operation then runs once, and the bodies are
// checked last. A count of one per procedure therefore also shows that none of the operations
// calls another's procedure on the side.
TEST_F(PolicyServiceTest, LifecycleParametersAndResultShapes)
{
    answer(QStringLiteral("get_policy_activation_readiness"), obj(R"({"ready": true, "blockers": [], "approved_partnership_count": 2})"));
    answer(QStringLiteral("validate_cooperative_policy_set"), obj(R"({"valid": false, "blockers": ["x"]})"));
    answer(QStringLiteral("get_finance_policy_hub_snapshot"), obj(R"({"active_policy": {"season": "2026"}})"));
    // The revision's id arrives here as a number and is expected back as the text "41", so callers
    // get a string id whichever of the two JSON types the backend uses.
    answer(QStringLiteral("create_cooperative_policy_revision"), 41);
    for (const char *procedure : {"submit_cooperative_policy_for_review", "approve_cooperative_policy_review", "activate_cooperative_policy"})
        m_backend.onRpc(QString::fromLatin1(procedure), [](const QJsonObject &) { return FakeReply::empty(204); });

    EXPECT_TRUE(runTask(S::getPolicyActivationReadiness(QStringLiteral("p1"))).value(QStringLiteral("ready")).toBool());
    EXPECT_EQ(runTask(S::validate(QStringLiteral("p1"))).value(QStringLiteral("blockers")).toList().size(), 1);
    EXPECT_TRUE(runTask(S::getFinancePolicyHubSnapshot()).contains(QStringLiteral("active_policy")));
    EXPECT_EQ(runTask(S::createCooperativePolicyRevision(QStringLiteral("p1"))), QStringLiteral("41"));
    runTask(S::submitCooperativePolicyForReview(QStringLiteral("p1")));
    // Approval and activation take different references, BR-7 and BR-8, so a body built from the
    // other call's argument would be noticed.
    runTask(S::approveCooperativePolicyReview(QStringLiteral("p1"), QStringLiteral("BR-7")));
    runTask(S::activate(QStringLiteral("p1"), QStringLiteral("BR-8")));
    EXPECT_EQ(onlyBody(QStringLiteral("get_policy_activation_readiness")), obj(R"({"p_policy_id": "p1"})"));
    EXPECT_EQ(onlyBody(QStringLiteral("validate_cooperative_policy_set")), obj(R"({"p_policy_id": "p1"})"));
    // The snapshot takes no argument, and its call sends an empty object.
    EXPECT_TRUE(onlyBody(QStringLiteral("get_finance_policy_hub_snapshot")).isEmpty());
    EXPECT_EQ(onlyBody(QStringLiteral("create_cooperative_policy_revision")), obj(R"({"p_source_policy_id": "p1"})"));
    EXPECT_EQ(onlyBody(QStringLiteral("submit_cooperative_policy_for_review")), obj(R"({"p_policy_id": "p1"})"));
    EXPECT_EQ(onlyBody(QStringLiteral("approve_cooperative_policy_review")),
              obj(R"({"p_policy_id": "p1", "p_resolution_reference": "BR-7"})"));
    EXPECT_EQ(onlyBody(QStringLiteral("activate_cooperative_policy")),
              obj(R"({"p_policy_id": "p1", "p_resolution_reference": "BR-8"})"));

    // Results of another shape are type errors.
    answer(QStringLiteral("get_policy_activation_readiness"), arr(R"([{"ready": true}])"));
    // An array holding a single object is not unwrapped; the readiness result has to be an object
    // at the top level.
    EXPECT_THROW(runTask(S::getPolicyActivationReadiness(QStringLiteral("p1"))), StateError);
    answer(QStringLiteral("validate_cooperative_policy_set"), QJsonValue(QJsonValue::Null));
    // Null is refused here, although the creation above turns it into a text and the limit sync
    // below reads it as zero.
    EXPECT_THROW(runTask(S::validate(QStringLiteral("p1"))), StateError);
    // listResult is called directly, with no request involved. One element that is not an object
    // spoils the whole list and is not skipped, and a bare object is not taken for a list of one.
    EXPECT_THROW(S::listResult(arr(R"([{"a": 1}, 2])"), QStringLiteral("x")), StateError);
    EXPECT_THROW(S::listResult(obj(R"({"a": 1})"), QStringLiteral("x")), StateError);
}

// Fractions are cut toward zero: 2.9 gives 2, and -1.5 gives -1, where rounding down would give
// -2. Null counts as 0.
TEST_F(PolicyServiceTest, MemberLimitSyncCount)
{
    const struct {
        QJsonValue answer;
        qint64 expected;
    } cases[] = {{QJsonValue(3), 3}, {QJsonValue(2.9), 2}, {QJsonValue(-1.5), -1}, {QJsonValue(QJsonValue::Null), 0}};
    for (const auto &c : cases) {
        answer(QStringLiteral("sync_cooperative_farmer_limits_from_policy"), c.answer);
        EXPECT_EQ(runTask(S::syncCooperativeFarmerLimitsFromPolicy(QStringLiteral("p1"))), c.expected);
    }
    // The loop has made four calls by now, so onlyBody would fail; the first body stands for them,
    // as the argument was the same each time.
    EXPECT_EQ(rpcBodies(m_backend, QStringLiteral("sync_cooperative_farmer_limits_from_policy")).first(),
              obj(R"({"p_policy_id": "p1"})"));
    // A text is a type error even where a number is expected; it is not read as zero the way null
    // is.
    answer(QStringLiteral("sync_cooperative_farmer_limits_from_policy"), QStringLiteral("three"));
    EXPECT_THROW(runTask(S::syncCooperativeFarmerLimitsFromPolicy(QStringLiteral("p1"))), StateError);
    // A count beyond every integer was cast to one. JSON has no NaN.
    for (const double count : {1e300, -1e300, 9.3e18}) {
        // The last value, 9.3e18, lies just above the largest qint64, about 9.22e18, so it tests
        // the edge that 1e300 overshoots by far. In C++ casting a double outside the integer's
        // range is undefined, so the range has to be checked before the cast.
        answer(QStringLiteral("sync_cooperative_farmer_limits_from_policy"), QJsonValue(count));
        EXPECT_THROW(runTask(S::syncCooperativeFarmerLimitsFromPolicy(QStringLiteral("p1"))), StateError) << count;
    }
}

// A guarded operation that fails writes two lines, one with "failed:" and one without, and then
// lets the error through. The message, code and status are all compared, so wrapping the refusal
// in a new error that lost one of them would fail here.
TEST_F(PolicyServiceTest, GuardsLogOnceAndRethrowTheSameError)
{
    refuse(QStringLiteral("update_cooperative_policy_draft"), QStringLiteral("policy is immutable"));
    LogCapture log;
    // A plain try block is used because EXPECT_THROW does not hand over the exception for its
    // fields to be checked. The ADD_FAILURE covers the path on which nothing is thrown.
    try {
        runTask(S::updateCooperativePolicyDraft(QStringLiteral("p1"), sampleDraft()));
        ADD_FAILURE() << "the refusal must reach the caller";
    } catch (const PostgrestException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("policy is immutable"));
        EXPECT_EQ(error.code, QStringLiteral("P0001"));
        EXPECT_EQ(error.status(), 400);
    }
    // Comparing the whole list fixes the number of lines and their order, so a second guard around
    // the same call would show up as extra lines.
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] ")),
              (QStringList{QStringLiteral("[PolicyEdit] updateCooperativePolicyDraft failed: policy is immutable"),
                           QStringLiteral("[PolicyEdit] updateCooperativePolicyDraft policy is immutable")}));

    // The same capture goes on collecting. Filtering by the override prefix keeps the two policy
    // edit lines from above out of the comparison.
    refuse(QStringLiteral("approve_partnership_policy_override"), QStringLiteral("override is not pending review"));
    EXPECT_THROW(runTask(S::approvePartnershipPolicyOverride(QStringLiteral("o1"))), PostgrestException);
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyOverride] ")),
              (QStringList{QStringLiteral("[PolicyOverride] approvePartnershipPolicyOverride failed: override is not pending review"),
                           QStringLiteral("[PolicyOverride] approvePartnershipPolicyOverride override is not pending review")}));

    // Unguarded operations do not log.
    refuse(QStringLiteral("submit_cooperative_policy_for_review"), QStringLiteral("nope"));
    // The total number of lines is compared, not those with one prefix, so a line of any kind from
    // this operation would be caught.
    const qsizetype before = log.lines().size();
    EXPECT_THROW(runTask(S::submitCooperativePolicyForReview(QStringLiteral("p1"))), PostgrestException);
    EXPECT_EQ(log.lines().size(), before);
}

// A read, a guarded update and a second read all end in StateError when there is no client, and
// the recorder stays empty, so the failure comes before a request goes out.
TEST_F(PolicyServiceTest, WithoutABackendClientNothingIsSent)
{
    Backend::shutdown();
    // Cleared after the shutdown, so that the emptiness check below covers just the three
    // operations that follow.
    m_backend.clearRequests();
    EXPECT_THROW(runTask(S::policies()), StateError);
    EXPECT_THROW(runTask(S::updateCooperativePolicyDraft(QStringLiteral("p1"), sampleDraft())), StateError);
    EXPECT_THROW(runTask(S::partnerships()), StateError);
    EXPECT_TRUE(m_backend.requests().isEmpty());
    // AppState keeps one instance for its operations; it is interchangeable with any other.
    auto state = AppState::createDetached();
    // The instance held by AppState depends on the same shared client as the static calls above,
    // so it fails in the same way.
    EXPECT_THROW(runTask(state->cooperativePolicyService().policies()), StateError);
    // Puts back the client taken away at the start, with the fake's own address and key. The
    // client is shared static state, so leaving it shut down would reach beyond this test.
    Backend::initialize(m_backend.url(), m_backend.anonKey());
}

// Covers the two reads behind partnerships: the links with their store embedded, and the list of
// verified stores. Both the rows and the query parameters are checked.
TEST_F(PolicyServiceTest, PartnershipReads)
{
    // The store's key and the relation through agrovet_store_id are what let the fake embed a
    // store's row in its partnership; they are declared before the rows are read.
    m_backend.table(QStringLiteral("agrovets")).setKey({QStringLiteral("store_id")});
    m_backend.relateManyToOne(QStringLiteral("agrovet_cooperative_partnerships"), QStringLiteral("agrovets"),
                              QStringLiteral("agrovet_store_id"));
    FakeTable &stores = m_backend.table(QStringLiteral("agrovets"));
    // The phone and the verified flag are there to be left out: the embedded store below must hold
    // its name and location alone.
    stores.insert(obj(R"({"store_id": "s1", "name": "Amani Agro", "location": "Nyeri", "is_verified": true, "phone": "x"})"));
    stores.insert(obj(R"({"store_id": "s2", "name": "Zuri Inputs", "location": "Embu", "is_verified": true})"));
    stores.insert(obj(R"({"store_id": "s3", "location": "Meru", "is_verified": true})"));
    stores.insert(obj(R"({"store_id": "s4", "name": "Mbegu Bora", "is_verified": false})"));
    FakeTable &links = m_backend.table(QStringLiteral("agrovet_cooperative_partnerships"));
    links.insert(obj(R"({"partnership_id": "p-old", "agrovet_store_id": "s1", "created_at": "2026-01-01T00:00:00Z"})"));
    links.insert(obj(R"({"partnership_id": "p-new", "agrovet_store_id": "s2", "created_at": "2026-02-01T00:00:00Z"})"));

    const QList<QVariantMap> rows = runTask(S::partnerships());
    // An ASSERT, because the lines below index both rows and must not run on a shorter list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value(QStringLiteral("partnership_id")).toString(), QStringLiteral("p-new"));
    // Row 1 is p-old, the earlier of the two, which points to s1. Map equality fails on any extra
    // column, so it also checks the narrowing of the embedded store.
    EXPECT_EQ(rows.at(1).value(QStringLiteral("agrovets")).toMap(),
              (QVariantMap{{QStringLiteral("name"), QStringLiteral("Amani Agro")}, {QStringLiteral("location"), QStringLiteral("Nyeri")}}));
    const FakeRequest read = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_cooperative_partnerships")).last();
    EXPECT_TRUE(read.params().contains({QStringLiteral("select"), QStringLiteral("*,agrovets(name,location)")}));
    EXPECT_TRUE(read.params().contains({QStringLiteral("order"), QStringLiteral("created_at.desc.nullslast")}));

    QStringList names;
    for (const QVariantMap &store : runTask(S::listVerifiedAgrovets()))
        names.append(store.value(QStringLiteral("store_id")).toString());
    // These are store ids in the order of the names: Zuri Inputs (s2) before Amani Agro (s1), then
    // s3 without a name, while s4 is filtered out.
    EXPECT_EQ(names, (QStringList{"s2", "s1", "s3"})) << "name descending, nameless last, unverified left out";
    const FakeRequest stored = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovets")).last();
    // The filter travels with the query, so unverified stores are dropped by the backend and not
    // after loading.
    EXPECT_TRUE(stored.params().contains({QStringLiteral("is_verified"), QStringLiteral("eq.true")}));
    EXPECT_TRUE(stored.params().contains({QStringLiteral("select"), QStringLiteral("store_id,name,location,categories_supported")}));
}

// Categories are brought to their standard labels before sending. Of the four given here, "seeds"
// becomes "Seeds & Hybrids" and merges with the second, the blank one is dropped and "Veterinary"
// stays, which leaves two in their original order.
TEST_F(PolicyServiceTest, PartnershipTermsAndReview)
{
    m_backend.onRpc(QStringLiteral("update_agrovet_partnership_terms"), [](const QJsonObject &) { return FakeReply::empty(204); });
    m_backend.onRpc(QStringLiteral("review_agrovet_partnership"), [](const QJsonObject &) { return FakeReply::empty(204); });
    runTask(S::updatePartnershipTerms({QStringLiteral("seeds"), QStringLiteral("Seeds & Hybrids"), QStringLiteral(" "),
                                       QStringLiteral("Veterinary")},
                                      Money::fromWhole(30000), QStringLiteral("p1")));
    // Options that were not given go out as explicit nulls with their keys present, unlike the
    // draft update, which leaves empty fields out.
    EXPECT_EQ(onlyBody(QStringLiteral("update_agrovet_partnership_terms")),
              obj(R"({"p_partnership_id": "p1", "p_eligible_categories": ["Seeds & Hybrids", "Veterinary"],
                      "p_max_credit_per_farmer": 30000, "p_notes": null, "p_input_credit_approval_mode": null,
                      "p_input_credit_finance_threshold_kes": null})"));
    runTask(S::reviewPartnership(false, QStringLiteral("p1")));
    EXPECT_EQ(onlyBody(QStringLiteral("review_agrovet_partnership")),
              obj(R"({"p_partnership_id": "p1", "p_approve": false, "p_notes": null})"));
}

// Creation takes two calls: the first makes the partnership from the store and categories, and the
// second sets its terms under the id that the first returned. The calls are not one transaction,
// so the second half of the test covers a failure between them.
TEST_F(PolicyServiceTest, CreatePartnershipThenItsTerms)
{
    // Both handlers write to it by reference, and the creation handler runs again after the
    // refusal below, so the list has to live as long as the test body.
    QStringList order;
    m_backend.onRpc(QStringLiteral("create_agrovet_partnership"), [&order](const QJsonObject &) {
        order.append(QStringLiteral("create"));
        return FakeReply::json(200, QStringLiteral("p-77"));
    });
    m_backend.onRpc(QStringLiteral("update_agrovet_partnership_terms"), [&order](const QJsonObject &) {
        order.append(QStringLiteral("terms"));
        return FakeReply::empty(204);
    });
    PartnershipTermsOptions options;
    options.notes = QStringLiteral("Seasonal stocking");
    options.inputCreditApprovalMode = QStringLiteral("threshold_split");
    options.inputCreditFinanceThresholdKes = *Money::parse(QStringLiteral("15000.5"));
    const QString id = runTask(S::createPartnership(QStringLiteral("s1"), {QStringLiteral("fertilizer"), QStringLiteral("tools")},
                                                    Money::fromWhole(40000), options));
    EXPECT_EQ(id, QStringLiteral("p-77"));
    EXPECT_EQ(order, (QStringList{"create", "terms"}));
    // The limit, notes, mode and threshold are absent here and appear in the terms body instead.
    // The categories go out in both, already in standard form: "fertilizer" as "Fertilizers" and
    // "tools" as "Tools & Equipment".
    EXPECT_EQ(onlyBody(QStringLiteral("create_agrovet_partnership")),
              obj(R"({"p_agrovet_store_id": "s1", "p_eligible_categories": ["Fertilizers", "Tools & Equipment"]})"));
    EXPECT_EQ(onlyBody(QStringLiteral("update_agrovet_partnership_terms")),
              obj(R"({"p_partnership_id": "p-77", "p_eligible_categories": ["Fertilizers", "Tools & Equipment"],
                      "p_max_credit_per_farmer": 40000, "p_notes": "Seasonal stocking",
                      "p_input_credit_approval_mode": "threshold_split", "p_input_credit_finance_threshold_kes": 15000.5})"));

    // The terms step refused: the partnership exists, the terms' error reaches the caller,
    // logged once by the guard.
    refuse(QStringLiteral("update_agrovet_partnership_terms"), QStringLiteral("max credit exceeds policy ceiling"));
    LogCapture log;
    try {
        runTask(S::createPartnership(QStringLiteral("s2"), {QStringLiteral("Seeds & Hybrids")}, Money::fromWhole(90000)));
        ADD_FAILURE() << "the terms refusal must reach the caller";
    } catch (const PostgrestException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("max credit exceeds policy ceiling"));
    }
    // One creation from each half of the test: the refused terms neither repeat the creation nor
    // keep it from being sent.
    EXPECT_EQ(rpcBodies(m_backend, QStringLiteral("create_agrovet_partnership")).size(), 2);
    // The prefix names the terms operation, so the log tells which of the two steps failed.
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] updatePartnershipTerms failed: ")).size(), 1);
}

// Follows a partnership override from listing through draft and update to submission, then checks
// a malformed list. The listing and the draft creation are keyed by the partnership's id, the
// update and the submission by the override's own id.
TEST_F(PolicyServiceTest, OverrideOperations)
{
    // The second element has no status. A missing key is accepted; what matters for the shape is
    // that each element is an object.
    answer(QStringLiteral("list_partnership_policy_overrides"),
           arr(R"([{"override_id": "o1", "status": "draft"}, {"override_id": "o2"}])"));
    answer(QStringLiteral("create_partnership_policy_override_draft"), QStringLiteral("o3"));
    for (const char *procedure : {"update_partnership_policy_override_draft", "submit_partnership_policy_override"})
        m_backend.onRpc(QString::fromLatin1(procedure), [](const QJsonObject &) { return FakeReply::empty(204); });

    const QList<QVariantMap> overrides = runTask(S::listPartnershipPolicyOverrides(QStringLiteral("p1")));
    ASSERT_EQ(overrides.size(), 2);
    EXPECT_EQ(overrides.at(1).value(QStringLiteral("override_id")).toString(), QStringLiteral("o2"));
    EXPECT_EQ(runTask(S::createPartnershipPolicyOverrideDraft(QStringLiteral("p1"))), QStringLiteral("o3"));
    // The category in lower case goes out as "Crop Protection", by the same standardising as for
    // partnership terms, and the fraction of 12500.25 is kept.
    runTask(S::updatePartnershipPolicyOverrideDraft({QStringLiteral("crop protection"), QStringLiteral("Fertilizers")},
                                                    *Money::parse(QStringLiteral("12500.25")), QStringLiteral("o3"),
                                                    QStringLiteral("monthly"), 21));
    runTask(S::submitPartnershipPolicyOverride(QStringLiteral("o3")));
    EXPECT_EQ(onlyBody(QStringLiteral("list_partnership_policy_overrides")), obj(R"({"p_partnership_id": "p1"})"));
    EXPECT_EQ(onlyBody(QStringLiteral("create_partnership_policy_override_draft")), obj(R"({"p_partnership_id": "p1"})"));
    EXPECT_EQ(onlyBody(QStringLiteral("update_partnership_policy_override_draft")),
              obj(R"({"p_override_id": "o3", "p_eligible_categories": ["Crop Protection", "Fertilizers"],
                      "p_max_credit_per_farmer": 12500.25, "p_remittance_frequency": "monthly", "p_return_window_days": 21})"));
    EXPECT_EQ(onlyBody(QStringLiteral("submit_partnership_policy_override")), obj(R"({"p_override_id": "o3"})"));

    // One text among the objects makes the whole listing fail. The shape is checked inside the
    // guard, so this StateError is logged just as a backend refusal would be.
    answer(QStringLiteral("list_partnership_policy_overrides"), arr(R"([{"override_id": "o1"}, "o2"])"));
    LogCapture log;
    EXPECT_THROW(runTask(S::listPartnershipPolicyOverrides(QStringLiteral("p1"))), StateError);
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyOverride] listPartnershipPolicyOverrides failed: ")).size(), 1);
}

} // namespace
