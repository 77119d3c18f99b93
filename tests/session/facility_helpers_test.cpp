/*
 * Covers the AppState helpers that facility screens and calls rely on: guards that throw a
 * StateError with a message, converters for RPC replies, currency and facility type tests, and
 * refreshes made without a backend. The fixture starts with no backend, and a test that needs one
 * configures it through goOnlineWithBackend. Guards are driven by setting public fields step by
 * step, so the order of the steps within a test matters. The converter tests call static functions
 * and need no fixture.
 */
#include "platform/backend/backend_init.h"
#include "services/app_state.h"
#include "support/test_environment.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace {

// Wraps the text in an array and takes the first element, because a JSON document parsed by Qt may
// be required to have an array or object at the top. The text 7 becomes [7] and comes back as the
// number 7. Malformed text would give an undefined value and no error, so the literals must be
// valid.
QJsonValue json(const char *text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().first();
}

// Turns a guard's outcome into text that can be compared: the message of the StateError, or a
// marker when nothing was thrown. Other exception types are not caught and fail the test.
QString guardMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const StateError &error) {
        return error.message();
    }
    return QStringLiteral("<passed>");
}

class FacilityHelpersTest : public PlatformFixture
{
protected:
    // The backend is global, so it is shut down after each test. Otherwise a later test that
    // expects "no backend" would find the one configured here.
    void TearDown() override
    {
        Backend::shutdown();
        PlatformFixture::TearDown();
    }
    // Only configures a client. The guards tested here pass with it although the fixture starts no
    // server, so they depend on the configuration and the isOnline flag, not on a reply.
    void goOnlineWithBackend() { Backend::initialize(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon")); }
    // A second call for the same role has to replace the first status: OnlineAggregatorGuard goes
    // from verified to pending this way.
    void enrolAggregator(const QString &status)
    {
        state->enrollmentsByRole.insert(QStringLiteral("aggregator"), {{QStringLiteral("status"), status}});
    }
    std::unique_ptr<AppState> state = AppState::createDetached();
};

TEST_F(FacilityHelpersTest, FacilityOperatorGuardReportsConnectionFirst)
{
    const QString label = QStringLiteral("Recording a dispatch");
    // Offline and unverified: the connection message comes first.
    EXPECT_EQ(guardMessage([&] { state->requireOnlineFacilityOperator(label); }),
              QStringLiteral("Recording a dispatch requires an online connection."));

    // With a backend configured, the isOnline flag alone is enough to give the connection message.
    goOnlineWithBackend();
    state->isOnline = false;
    EXPECT_EQ(guardMessage([&] { state->requireOnlineFacilityOperator(label); }),
              QStringLiteral("Recording a dispatch requires an online connection."));

    // The connection is now in order, so the guard gets as far as the operator check and its
    // message changes.
    state->isOnline = true;
    EXPECT_EQ(guardMessage([&] { state->requireOnlineFacilityOperator(label); }),
              QStringLiteral("Recording a dispatch requires a verified facility operator with an active workspace."));

    // Staff access is sufficient by itself; no aggregator enrolment exists at this point.
    state->hasFacilityStaffWorkspaceAccess = true;
    EXPECT_EQ(guardMessage([&] { state->requireOnlineFacilityOperator(label); }), QStringLiteral("<passed>"));

    // The second way to pass: staff access is taken away again, and the aggregator role with an
    // approved enrolment replaces it.
    state->hasFacilityStaffWorkspaceAccess = false;
    state->currentRole = UserRole::aggregator;
    enrolAggregator(QStringLiteral("approved"));
    EXPECT_EQ(guardMessage([&] { state->requireOnlineFacilityOperator(label); }), QStringLiteral("<passed>"));
}

// This guard has one message for all its refusals, so each step changes one condition from a
// passing or known state to show which one is responsible.
TEST_F(FacilityHelpersTest, OnlineAggregatorGuard)
{
    const QString label = QStringLiteral("Creating a lot");
    const QString refused = QStringLiteral("Creating a lot requires a verified, online collection-hub operator.");
    state->currentRole = UserRole::aggregator;
    enrolAggregator(QStringLiteral("verified"));
    EXPECT_EQ(guardMessage([&] { state->requireOnlineAggregator(label); }), refused) << "no backend";

    goOnlineWithBackend();
    EXPECT_EQ(guardMessage([&] { state->requireOnlineAggregator(label); }), QStringLiteral("<passed>"));

    state->isOnline = false;
    EXPECT_EQ(guardMessage([&] { state->requireOnlineAggregator(label); }), refused);

    state->isOnline = true;
    state->currentRole = UserRole::farmer;
    EXPECT_EQ(guardMessage([&] { state->requireOnlineAggregator(label); }), refused);

    state->currentRole = UserRole::aggregator;
    enrolAggregator(QStringLiteral("pending"));
    EXPECT_EQ(guardMessage([&] { state->requireOnlineAggregator(label); }), refused);
    // Staff access makes up for the pending enrolment. The current role is still aggregator here,
    // so this does not show what staff access does under another role.
    state->hasFacilityStaffWorkspaceAccess = true;
    EXPECT_EQ(guardMessage([&] { state->requireOnlineAggregator(label); }), QStringLiteral("<passed>"));
}

TEST(RpcMap, TakesAMapOrTheFirstMapOfAList)
{
    EXPECT_EQ(AppState::rpcMap(json(R"({"id": 4, "ok": true})"), QStringLiteral("x")).value(QStringLiteral("id")).toInt(), 4);
    EXPECT_EQ(AppState::rpcMap(json(R"([{"id": 1}, {"id": 2}])"), QStringLiteral("x")).value(QStringLiteral("id")).toInt(), 1);

    // In a list only the first element counts. The list that starts with text is refused even
    // though a map follows, and the error carries the caller's message unchanged.
    for (const char *bad : {"[]", R"(["text", {"id": 2}])", "null", "7", R"("row")", "true"}) {
        try {
            AppState::rpcMap(json(bad), QStringLiteral("The lot could not be created."));
            // Records a failure without leaving the test, so the remaining inputs are still tried.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("The lot could not be created.")) << bad;
        }
    }
}

// Elements that are not maps are dropped without an error. A single map outside a list gives an
// empty result, whereas rpcMap accepts it.
TEST(JsonListOfMaps, KeepsOnlyMapsInOrder)
{
    const QList<QVariantMap> rows = AppState::jsonListOfMaps(json(R"([{"a": 1}, 2, "three", {"b": 4}])"));
    // Stops the test on a wrong size, since at(1) below needs two rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(rows.at(1).value(QStringLiteral("b")).toInt(), 4);
    EXPECT_EQ(AppState::jsonListOfMaps(json(R"([{"a": 1}, 1, "x"])")).size(), 1);
    EXPECT_TRUE(AppState::jsonListOfMaps(json(R"({"a": 1})")).isEmpty());
    EXPECT_TRUE(AppState::jsonListOfMaps(json("null")).isEmpty());
}

// Spaces are trimmed before the length is judged: " tzs " has five characters but gives TZS. Four
// letters, two letters, empty and null input give KES.
TEST(CurrencyCode, ThreeLettersUpperCasedElseKes)
{
    const struct {
        QVariant in;
        const char *out;
    } cases[] = {{QStringLiteral("ugx"), "UGX"}, {QStringLiteral(" tzs "), "TZS"}, {QStringLiteral("USDT"), "KES"},
                 {QStringLiteral(""), "KES"},    {QVariant(), "KES"},              {QStringLiteral("EU"), "KES"}};
    for (const auto &c : cases)
        EXPECT_EQ(AppState::normalizeCurrencyCode(c.in), QString::fromLatin1(c.out)) << c.in.toString().toStdString();
}

TEST_F(FacilityHelpersTest, FacilityTypeTests)
{
    // An empty type counts as a collection hub, so the hub test is true both for the hub type and
    // before a type has been loaded.
    EXPECT_TRUE(state->isPrimaryCollectionHubFacility()) << "no type known yet";
    const struct {
        const char *type;
        bool hub, wet, dry, warehouse;
    } cases[] = {{"collection_hub", true, false, false, false},
                 {"wet_mill", false, true, false, false},
                 {"dry_mill", false, false, true, false},
                 {"marketing_warehouse", false, false, false, true},
                 {"export_warehouse", false, false, false, false}};
    // The four tests exclude each other for these types, and export_warehouse matches none of
    // them, so it is not taken for a marketing warehouse.
    for (const auto &c : cases) {
        state->activePrimaryFacilityType = QString::fromLatin1(c.type);
        EXPECT_EQ(state->isPrimaryCollectionHubFacility(), c.hub) << c.type;
        EXPECT_EQ(state->isPrimaryWetMillFacility(), c.wet) << c.type;
        EXPECT_EQ(state->isPrimaryDryMillFacility(), c.dry) << c.type;
        EXPECT_EQ(state->isPrimaryMarketingWarehouseFacility(), c.warehouse) << c.type;
    }
}

TEST_F(FacilityHelpersTest, OfflineRefreshesResetTheContext)
{
    state->isComplianceOfficer = true;
    state->complianceScopeTier = QStringLiteral("facility_officer");
    state->complianceFacilities = {QVariantMap{{QStringLiteral("id"), 1}}};
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    state->operatingCurrency = QStringLiteral("UGX");
    // Counts listener calls across the whole test, so the later expectations are running totals: 1
    // after the first reset, still 1 after the repeat, 2 after the facility type reset.
    int notified = 0;
    state->addListener([&] { ++notified; });

    runTask(state->refreshComplianceOfficerStatus());
    EXPECT_FALSE(state->isComplianceOfficer);
    EXPECT_EQ(state->complianceScopeTier, QStringLiteral("none"));
    EXPECT_TRUE(state->complianceFacilities.isEmpty());
    EXPECT_EQ(notified, 1);
    runTask(state->refreshComplianceOfficerStatus());
    EXPECT_EQ(notified, 1) << "an empty context does not notify again";

    // Passing an id does not keep the old values: without a backend the type is cleared and the
    // currency goes back to KES.
    runTask(state->refreshPrimaryFacilityTypeFromServer(QStringLiteral("fac-1")));
    EXPECT_TRUE(state->activePrimaryFacilityType.isEmpty());
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("KES"));
    EXPECT_EQ(notified, 2);

    EXPECT_EQ(runTask(state->loadCurrentPrimaryFacilityId()), std::nullopt);
    EXPECT_EQ(runTask(state->loadCurrentPrimaryFacilityName()), std::nullopt);
}

} // namespace
