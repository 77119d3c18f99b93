// Member credit, registration, roster, reception and import operations of the cooperative
// policy service against the fake backend.
#include "finance_fixture.h"
#include "platform/backend/backend_errors.h"
#include "services/finance/cooperative_policy_service.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::arr;
using FinanceTest::obj;
using FinanceTest::rpcBodies;
using MemberOps = CooperativePolicyService;

// Most tests here follow one pattern: set the procedure's answer, run the operation, then compare
// the body it sent. Whole bodies are compared, so a missing key, an extra key and a null in place
// of a missing key all fail.
class MemberOperationsTest : public BackendFixture
{
protected:
    // The reply ignores the request body, so a wrong parameter never changes the answer. Only the
    // separate check through lastBody catches it. Calling this again for the same procedure
    // replaces the earlier answer.
    void answer(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // The latest body sent to the procedure. A function that returns a value cannot use ASSERT, so
    // it records the failure and returns an empty object instead of calling last() on an empty
    // list. That failure matters, because an empty object would otherwise match an expected {}.
    QJsonObject lastBody(const QString &procedure)
    {
        const QList<QJsonObject> bodies = rpcBodies(m_backend, procedure);
        EXPECT_FALSE(bodies.isEmpty()) << procedure.toStdString();
        return bodies.isEmpty() ? QJsonObject() : bodies.last();
    }
    void addPolicy(const char *json) { m_backend.table(QStringLiteral("cooperative_season_policies")).insert(obj(json)); }
};

// activeSeasonOf takes the rows in the order given and does not sort them; the newest-first order
// has to come from the read. The second half of the test covers that order through the backend.
TEST_F(MemberOperationsTest, ActiveSeasonRules)
{
    const struct {
        const char *rows;
        std::optional<QString> expected;
    } cases[] = {
        // Newest season first, then highest version: the first active row decides.
        {R"([{"season": "2027", "version": 1, "status": "draft"}, {"season": "2026", "version": 3, "status": "active"},
             {"season": "2026", "version": 2, "status": "active"}])", QStringLiteral("2026")},
        // An active row without a season ends the search.
        {R"([{"season": "2027", "status": "draft"}, {"status": "active"}, {"season": "2025", "status": "active"}])", std::nullopt},
        // No active row: the newest row's season.
        {R"([{"season": "2027", "status": "draft"}, {"season": "2026", "status": "retired"}])", QStringLiteral("2027")},
        {R"([{"status": "draft"}, {"season": "2026", "status": "retired"}])", std::nullopt},
        {R"([])", std::nullopt},
        // A season stored as a number reads as its text.
        {R"([{"season": 2028, "status": "active"}])", QStringLiteral("2028")},
    };
    // The season's absence is part of the result: an active row without one gives nullopt and does
    // not fall through to the older active row behind it.
    for (const auto &c : cases) {
        const QList<QVariantMap> rows = MemberOps::tableRows(arr(c.rows));
        EXPECT_EQ(MemberOps::activeSeasonOf(rows), c.expected) << c.rows;
    }

    // Through the backend: the table's own order decides which active row is first.
    m_backend.table(QStringLiteral("cooperative_season_policies"));
    // With an empty table there is no season at all, which is not an error.
    EXPECT_EQ(runTask(MemberOps::activePolicySeason()), std::nullopt);
    // The rows go in oldest first, and 2025 has the highest version. Reading them in insertion
    // order, or sorting by version before season, would give 2025 and not 2026.
    addPolicy(R"({"policy_id": "a", "season": "2025", "version": 4, "status": "active"})");
    addPolicy(R"({"policy_id": "b", "season": "2026", "version": 1, "status": "active"})");
    addPolicy(R"({"policy_id": "c", "season": "2026", "version": 2, "status": "active"})");
    EXPECT_EQ(runTask(MemberOps::activePolicySeason()), QStringLiteral("2026"));
}

TEST_F(MemberOperationsTest, RosterAndCreditParameters)
{
    answer(QStringLiteral("list_facility_duvevor_with_credit_exposure"),
           arr(R"([{"farmer_phone": "+254700000001", "farmer_name": "Wanjiru", "outstanding_credit": 1200.5}])"));
    // Filters that are not set go out as explicit nulls, not as missing keys, and the page
    // defaults to 50 rows from offset 0.
    const QList<QVariantMap> rows = runTask(MemberOps::listFacilityDuvevor(std::nullopt, std::nullopt));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("farmer_name")).toString(), QStringLiteral("Wanjiru"));
    EXPECT_EQ(lastBody(QStringLiteral("list_facility_duvevor_with_credit_exposure")),
              obj(R"({"p_source_filter": null, "p_search": null, "p_limit": 50, "p_offset": 0})"));
    // The search text comes first and the source filter second. Both have the same type, so only
    // the named keys in the body reveal a swap.
    runTask(MemberOps::listFacilityDuvevor(QStringLiteral("wan"), QStringLiteral("roster_import")));
    EXPECT_EQ(lastBody(QStringLiteral("list_facility_duvevor_with_credit_exposure")),
              obj(R"({"p_source_filter": "roster_import", "p_search": "wan", "p_limit": 50, "p_offset": 0})"));

    m_backend.onRpc(QStringLiteral("upsert_cooperative_farmer_credit_limit"), [](const QJsonObject &) { return FakeReply::empty(); });
    // This operation sends the phone exactly as given, blanks included, while the exception draft
    // below trims its texts. The amount goes out as a JSON number, with its cents intact.
    runTask(MemberOps::upsertCreditLimit(QStringLiteral(" +254700000001 "), true, *Money::parse(QStringLiteral("15000.25")),
                                         QStringLiteral("2026")));
    EXPECT_EQ(lastBody(QStringLiteral("upsert_cooperative_farmer_credit_limit")),
              obj(R"({"p_farmer_phone": " +254700000001 ", "p_season": "2026", "p_max_credit_amount": 15000.25,
                      "p_is_frozen": true})"));

    // The procedure answers with a number, but the caller gets the id as text, and the approval
    // further down sends it back as text.
    answer(QStringLiteral("create_farmer_credit_limit_exception_draft"), 77);
    // The amount comes first, then phone, reason, reference and season. All four texts are
    // trimmed, and a whole amount is written without decimals.
    EXPECT_EQ(runTask(MemberOps::createFarmerCreditLimitExceptionDraft(Money::fromWhole(12501), QStringLiteral(" +2547 "),
                                                                       QStringLiteral(" harvest loss "), QStringLiteral(" BR-1 "),
                                                                       QStringLiteral(" 2026 "))),
              QStringLiteral("77"));
    EXPECT_EQ(lastBody(QStringLiteral("create_farmer_credit_limit_exception_draft")),
              obj(R"({"p_farmer_phone": "+2547", "p_season": "2026", "p_approved_max_credit": 12501,
                      "p_reason": "harvest loss", "p_resolution_reference": "BR-1"})"));
    m_backend.onRpc(QStringLiteral("approve_farmer_credit_limit_exception"), [](const QJsonObject &) { return FakeReply::empty(); });
    runTask(MemberOps::approveFarmerCreditLimitException(QStringLiteral("77")));
    EXPECT_EQ(lastBody(QStringLiteral("approve_farmer_credit_limit_exception")), obj(R"({"p_exception_id": "77"})"));

    answer(QStringLiteral("register_farmer_under_facility"), obj(R"({"farmer_phone": "+254711000000"})"));
    // The order is member number, name, national id, phone: four texts in a row that the compiler
    // cannot tell apart. The body below ties each value to its parameter name.
    EXPECT_EQ(runTask(MemberOps::registerFarmerUnderFacility(QStringLiteral("M-9"), QStringLiteral("Amina Otieno"),
                                                             QStringLiteral("12345678"), QStringLiteral("+254711000000")))
                  .value(QStringLiteral("farmer_phone")),
              QStringLiteral("+254711000000"));
    EXPECT_EQ(lastBody(QStringLiteral("register_farmer_under_facility")),
              obj(R"({"p_full_name": "Amina Otieno", "p_phone": "+254711000000", "p_national_id": "12345678",
                      "p_coop_member_no": "M-9"})"));
}

// Only a list with at least one row gives a limit. An empty list, a bare object and null all mean
// no limit, and none of them throws.
TEST_F(MemberOperationsTest, CreditLimitRowIsTheFirstOfAListOrNone)
{
    const struct {
        QJsonValue answer;
        // Whether a row is expected. In the first case the second row holds 1, so reading 30000
        // proves that the first row was taken.
        bool found;
    } cases[] = {{arr(R"([{"max_credit_amount": 30000, "is_frozen": false}, {"max_credit_amount": 1}])"), true},
                 {arr(R"([])"), false},
                 {obj(R"({"max_credit_amount": 30000})"), false},
                 {QJsonValue(QJsonValue::Null), false}};
    for (const auto &c : cases) {
        answer(QStringLiteral("list_farmer_credit_limit_for_phone"), c.answer);
        const std::optional<QVariantMap> row =
            runTask(MemberOps::farmerCreditLimitForSeason(QStringLiteral(" +254700000001 "), QStringLiteral(" 2026")));
        // Stops the test on a mismatch, before the row is read below.
        ASSERT_EQ(row.has_value(), c.found);
        if (row) {
            EXPECT_EQ(row->value(QStringLiteral("max_credit_amount")).toInt(), 30000);
        }
    }
    // One check after the loop is enough, since every pass sends the same arguments. Phone and
    // season both lose their outer blanks.
    EXPECT_EQ(lastBody(QStringLiteral("list_farmer_credit_limit_for_phone")),
              obj(R"({"p_farmer_phone": "+254700000001", "p_season": "2026"})"));
}

// Optional texts are left out when blank and trimmed when filled. The area is the exception:
// unset, it is still sent, as null.
TEST_F(MemberOperationsTest, ReceptionRegistrationSendsOnlyFilledOptionalParameters)
{
    answer(QStringLiteral("register_farmer_at_reception"), obj(R"({"farmer": {"phone": "+254722000000"}, "plot": {"id": "p1"}})"));
    // The four optional texts cover the different ways of being blank: several spaces, one space,
    // a null string and a tab. None of them may reach the body, not even as an empty text.
    ReceptionFarmerRegistration blank;
    blank.fullName = QStringLiteral("Peter Kamau");
    blank.phone = QStringLiteral("+254722000000");
    blank.nationalId = QStringLiteral("2233");
    blank.coopMemberNo = QStringLiteral("M-1");
    blank.county = QStringLiteral("   ");
    blank.plotName = QStringLiteral(" ");
    blank.commodities = QString();
    blank.primaryCommodity = QStringLiteral("\t");
    // The procedure's whole answer comes back as a map, so the caller can reach the plot as well
    // as the farmer.
    EXPECT_TRUE(runTask(MemberOps::registerFarmerAtReception(blank)).contains(QStringLiteral("plot")));
    EXPECT_EQ(lastBody(QStringLiteral("register_farmer_at_reception")),
              obj(R"({"p_full_name": "Peter Kamau", "p_phone": "+254722000000", "p_national_id": "2233",
                      "p_coop_member_no": "M-1", "p_area_ha": null})"));

    // The copy keeps the four required fields and changes only the optional ones, so any
    // difference in the body comes from those.
    ReceptionFarmerRegistration filled = blank;
    filled.areaHa = 1.5;
    filled.county = QStringLiteral(" Nyeri ");
    filled.plotName = QStringLiteral(" Upper ");
    // Only the outer blanks go; the comma-separated list is passed on as one text and not split.
    filled.commodities = QStringLiteral("coffee,tea ");
    filled.primaryCommodity = QStringLiteral(" coffee");
    runTask(MemberOps::registerFarmerAtReception(filled));
    EXPECT_EQ(lastBody(QStringLiteral("register_farmer_at_reception")),
              obj(R"({"p_full_name": "Peter Kamau", "p_phone": "+254722000000", "p_national_id": "2233",
                      "p_coop_member_no": "M-1", "p_area_ha": 1.5, "p_county": "Nyeri", "p_plot_name": "Upper",
                      "p_commodities": "coffee,tea", "p_primary_commodity": "coffee"})"));

    // A refusal of the backend reaches the caller unchanged.
    m_backend.onRpc(QStringLiteral("assert_reception_farmer_member_eligible"),
                    [](const QJsonObject &) { return FinanceTest::refusal(QStringLiteral("farmer is not an active member")); });
    try {
        runTask(MemberOps::assertReceptionFarmerMemberEligible(QStringLiteral(" +254722000000 ")));
        // ADD_FAILURE records the failure but lets the test go on, so the checks after the catch
        // still run; FAIL would end it here.
        ADD_FAILURE() << "the refusal must reach the caller";
    } catch (const PostgrestException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("farmer is not an active member"));
    }
    // The refused request was sent all the same, with the phone trimmed.
    EXPECT_EQ(lastBody(QStringLiteral("assert_reception_farmer_member_eligible")), obj(R"({"p_farmer_phone": "+254722000000"})"));

    answer(QStringLiteral("approve_legacy_roster_plot"), obj(R"({"approved": true})"));
    // No evidence is given here, and the body then carries an empty object rather than null or no
    // key. The reference is trimmed.
    runTask(MemberOps::approveLegacyRosterPlot(QStringLiteral("plot-1"), QStringLiteral(" desk check ")));
    EXPECT_EQ(lastBody(QStringLiteral("approve_legacy_roster_plot")),
              obj(R"({"p_plot_id": "plot-1", "p_resolution_reference": "desk check", "p_evidence_json": {}})"));
    m_backend.onRpc(QStringLiteral("record_delivery_farmer_association"), [](const QJsonObject &) { return FakeReply::empty(); });
    // The facility comes first and the phone second, the reverse of the order in the expected
    // body.
    runTask(MemberOps::recordDeliveryAssociation(QStringLiteral("fac-1"), QStringLiteral("+254722000000")));
    EXPECT_EQ(lastBody(QStringLiteral("record_delivery_farmer_association")),
              obj(R"({"p_farmer_phone": "+254722000000", "p_facility_id": "fac-1"})"));
}

// The steps run as create, stage, validate, preview, commit, each carrying the batch id. The fake
// answers are fixed and do not depend on one another, so this test checks what each step sends and
// returns; it would not notice the backend rejecting a step out of order.
TEST_F(MemberOperationsTest, ImportStepsInOrder)
{
    // The call takes the hash first and the file name second. A blank value drops its key, so with
    // both missing the body is empty.
    const struct {
        QString hash;
        QString name;
        const char *expected;
    } batchCases[] = {
        {QStringLiteral(" abc123 "), QStringLiteral(" roster.xlsx "), R"({"p_filename": "roster.xlsx", "p_file_hash": "abc123"})"},
        {QStringLiteral("abc123"), QStringLiteral("  "), R"({"p_file_hash": "abc123"})"},
        {QString(), QString(), R"({})"},
    };
    // The answer is a bare JSON text, which is returned as the batch id.
    answer(QStringLiteral("create_farmer_import_batch"), QStringLiteral("batch-1"));
    for (const auto &c : batchCases) {
        EXPECT_EQ(runTask(MemberOps::createFarmerImportBatch(c.hash, c.name)), QStringLiteral("batch-1"));
        // If a pass sent nothing, lastBody would return the body of the pass before. The expected
        // bodies all differ, so that would still fail.
        EXPECT_EQ(lastBody(QStringLiteral("create_farmer_import_batch")), obj(c.expected)) << c.expected;
    }

    answer(QStringLiteral("stage_farmer_import_rows"), obj(R"({"staged": 2})"));
    answer(QStringLiteral("validate_farmer_import_batch"), obj(R"({"valid_rows": 1, "error_rows": 1})"));
    answer(QStringLiteral("preview_farmer_import_batch"),
           obj(R"({"insert_count": 1, "update_count": 0, "error_count": 1, "reception_ready_count": 1, "rows": []})"));
    answer(QStringLiteral("commit_farmer_import_batch"), obj(R"({"committed": 1})"));
    // The maps become a JSON array in the same order, with their keys unchanged.
    const QList<QVariantMap> rows = {QVariantMap{{QStringLiteral("full_name"), QStringLiteral("A")}},
                                     QVariantMap{{QStringLiteral("full_name"), QStringLiteral("B")}}};
    runTask(MemberOps::stageFarmerImportRows(QStringLiteral("batch-1"), rows));
    const QVariantMap validated = runTask(MemberOps::validateFarmerImportBatch(QStringLiteral("batch-1")));
    EXPECT_EQ(validated.value(QStringLiteral("valid_rows")).toInt(), 1);
    EXPECT_EQ(validated.value(QStringLiteral("error_rows")).toInt(), 1);
    EXPECT_EQ(runTask(MemberOps::previewFarmerImportBatch(QStringLiteral("batch-1"))).value(QStringLiteral("insert_count")).toInt(), 1);
    runTask(MemberOps::commitFarmerImportBatch(QStringLiteral("batch-1"), QStringLiteral(" AGM-3 ")));
    // Each of these procedures is called once, so its last body is also its only one and can be
    // checked after the whole sequence.
    EXPECT_EQ(lastBody(QStringLiteral("stage_farmer_import_rows")),
              obj(R"({"p_batch_id": "batch-1", "p_rows": [{"full_name": "A"}, {"full_name": "B"}]})"));
    EXPECT_EQ(lastBody(QStringLiteral("validate_farmer_import_batch")), obj(R"({"p_batch_id": "batch-1"})"));
    EXPECT_EQ(lastBody(QStringLiteral("preview_farmer_import_batch")), obj(R"({"p_batch_id": "batch-1"})"));
    EXPECT_EQ(lastBody(QStringLiteral("commit_farmer_import_batch")),
              obj(R"({"p_batch_id": "batch-1", "p_resolution_reference": "AGM-3"})"));

    answer(QStringLiteral("list_pending_roster_plots"), arr(R"([{"plot_id": "p1"}, {"plot_id": "p2"}])"));
    EXPECT_EQ(runTask(MemberOps::listPendingRosterPlots()).size(), 2);
    // The default page here is 100 rows, not the 50 of the roster list.
    EXPECT_EQ(lastBody(QStringLiteral("list_pending_roster_plots")), obj(R"({"p_limit": 100, "p_offset": 0})"));
    answer(QStringLiteral("approve_legacy_roster_plots_bulk"), obj(R"({"approved": 2})"));
    // The bulk form sends all plot ids in one request, with the reference trimmed and empty
    // evidence, as for a single plot.
    runTask(MemberOps::approveLegacyRosterPlotsBulk({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral(" ok ")));
    EXPECT_EQ(lastBody(QStringLiteral("approve_legacy_roster_plots_bulk")),
              obj(R"({"p_plot_ids": ["p1", "p2"], "p_resolution_reference": "ok", "p_evidence_json": {}})"));
}

TEST_F(MemberOperationsTest, OnboardingAssociationAndCooperatives)
{
    m_backend.onRpc(QStringLiteral("upsert_farmer_organization_association"), [](const QJsonObject &) { return FakeReply::empty(); });
    // The member number comes before the organization. The source is always sent as "registration"
    // here although the caller does not pass it, and a missing facility is sent as null.
    runTask(MemberOps::upsertFarmerAssociation(QStringLiteral("M-4"), QStringLiteral("org-1"), std::nullopt));
    EXPECT_EQ(lastBody(QStringLiteral("upsert_farmer_organization_association")),
              obj(R"({"p_organization_id": "org-1", "p_coop_member_no": "M-4", "p_association_source": "registration",
                      "p_primary_facility_id": null})"));
    runTask(MemberOps::upsertFarmerAssociation(QStringLiteral("M-4"), QStringLiteral("org-1"), QStringLiteral("fac-2")));
    // Only the facility differs from the call before, so only that key is compared. Wrapping the
    // text in QJsonValue makes a missing or null key fail too.
    EXPECT_EQ(lastBody(QStringLiteral("upsert_farmer_organization_association")).value(QStringLiteral("p_primary_facility_id")),
              QJsonValue(QStringLiteral("fac-2")));

    answer(QStringLiteral("list_verified_cooperatives"), arr(R"([{"organization_id": "org-1"}])"));
    // No county and a blank one both drop the key, unlike the facility above, whose absence is
    // sent as null. A filled county is trimmed.
    const struct {
        std::optional<QString> county;
        const char *expected;
    } countyCases[] = {{std::nullopt, R"({})"}, {QStringLiteral("   "), R"({})"}, {QStringLiteral(" Nyeri "), R"({"p_county": "Nyeri"})"}};
    for (const auto &c : countyCases) {
        EXPECT_EQ(runTask(MemberOps::listVerifiedCooperatives(c.county)).size(), 1);
        EXPECT_EQ(lastBody(QStringLiteral("list_verified_cooperatives")), obj(c.expected)) << c.expected;
    }
}

} // namespace
