/*
 * Covers how profile data is loaded, cached and turned into display rows for each role. A
 * providers object takes a state and starts or reuses a load under a key made of phone and role,
 * and the details builder then reads the state and the providers to give either rows or an
 * unavailable message. Cached loads and replaced loaders are reached through static functions and
 * outlast a single test, so the fixture resets them. Loads that sleep do so on a fake clock and
 * finish when a test advances it. The formatting tables at the end need no fixture.
 */
#include "more_test_support.h"
#include "services/app_state.h"

#include "l10n/l10n.h"
#include "platform/clock.h"
#include "services/more/exporter_more_profile.h"
#include "services/more/more_profile_details.h"
#include "services/more/more_profile_providers.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"
#include "utils/state_error.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

class MoreProfileTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // Many tests use the same phone and role, so a load left in the cache by an earlier test
        // would be handed out here in place of a new one.
        MoreProfileProviders::invalidateAll();
    }
    void TearDown() override
    {
        MoreProfileProviders::invalidateAll();
        // An empty function removes the override, which the tests of the built-in loads depend on.
        // It also drops lambdas that refer to a finished test's local counter.
        MoreProfileProviders::setHubDashboardLoader({});
        MoreProfileProviders::setExporterApplicationsLoader({});
        PlatformFixture::TearDown();
    }
    // A load that finishes after `delay` on the fake clock with `value`, or fails.
    std::function<QCoro::Task<QVariantMap>()> delayed(int &calls, QVariantMap value, bool fail = false)
    {
        // The coroutine reads value and fail from the lambda object after it resumes, so that
        // object must be kept alive until the load ends. The counter is a reference and must live
        // as long.
        return [&calls, value, fail]() -> QCoro::Task<QVariantMap> {
            // Counting happens before the sleep, so the counter shows loads started, not finished,
            // and each load remembers its own number.
            const int call = ++calls;
            co_await sleepFor(100ms);
            if (fail)
                throw StateError(QStringLiteral("load %1 failed").arg(call));
            QVariantMap v = value;
            // The number travels with the result, which lets a test tell which load a value came
            // from.
            v.insert(QStringLiteral("call"), call);
            co_return v;
        };
    }
};

// Trimming has to apply to the key, equality and hash alike, because values that compare equal
// must also hash equally to work as hash keys.
TEST_F(MoreProfileTest, ScopeKeysJoinTheTrimmedPhoneAndTheRoleName)
{
    const MoreMenuScope padded{QStringLiteral("  +254700111222 "), UserRole::aggregator};
    const MoreMenuScope plain{QStringLiteral("+254700111222"), UserRole::aggregator};
    EXPECT_EQ(padded.cacheKey(), QStringLiteral("+254700111222:aggregator"));
    EXPECT_EQ(padded, plain);
    EXPECT_EQ(qHash(padded), qHash(plain));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_FALSE(plain == (MoreMenuScope{plain.phone, UserRole::exporter}));
}

TEST_F(MoreProfileTest, APendingLoadIsSharedAndAFailedOneIsDropped)
{
    MoreProfileCache cache;
    int calls = 0;
    auto first = MoreProfileProviders::loadCached(cache, "k", delayed(calls, {{"a", 1}}, true));
    // This loader must not run: the key already has a pending load, so the caller gets the same
    // handle and the counter stays at 1.
    auto second = MoreProfileProviders::loadCached(cache, "k", delayed(calls, {{"a", 2}}));
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(first->isDone());
    clock().advance(100ms);
    ASSERT_TRUE(first->isDone());
    EXPECT_EQ(first->errorText(), QStringLiteral("load 1 failed"));
    // The failed entry has left the cache, but the test still holds its own handle and can read
    // the error from it.
    EXPECT_FALSE(cache.contains("k"));

    auto retry = MoreProfileProviders::loadCached(cache, "k", delayed(calls, {{"a", 3}}));
    EXPECT_NE(retry, first);
    clock().advance(100ms);
    ASSERT_TRUE(retry->value().has_value());
    // The loader passed second never ran, so the retry is call 2, not call 3.
    EXPECT_EQ(retry->value()->value("call").toInt(), 2);
    // A finished load is kept and handed out again.
    EXPECT_EQ(MoreProfileProviders::loadCached(cache, "k", delayed(calls, {})), retry);
    EXPECT_EQ(calls, 2);
}

// Invalidating the scope while a load is pending leaves that load running. Both loads wake at the
// same 100 ms step, and the older one must neither replace nor remove the newer entry when it
// finishes.
TEST_F(MoreProfileTest, ARefreshWhilePendingStartsASecondLoadWhoseResultWins)
{
    int calls = 0;
    MoreProfileProviders::setHubDashboardLoader([&calls](AppState &) -> QCoro::Task<QVariantMap> {
        const int call = ++calls;
        co_await sleepFor(100ms);
        co_return QVariantMap{{"owner_name", "Hub Boss"}, {"call", call}};
    });
    auto state = stateFor(UserRole::aggregator);
    MoreProfileProviders providers(*state);
    auto pending = providers.hubDashboardLoad();
    MoreProfileProviders::invalidateScope(providers.scope());
    auto fresh = providers.hubDashboardLoad();
    EXPECT_NE(pending, fresh);
    EXPECT_EQ(calls, 2);
    clock().advance(100ms);
    // Asking again after both have finished must give the second handle, whose stored call number
    // is 2.
    EXPECT_EQ(providers.hubDashboardLoad(), fresh);
    EXPECT_EQ(fresh->value()->value("call").toInt(), 2);
}

// The loader's own order is trusted: the first map in the list becomes "latest", and the second is
// not preferred.
TEST_F(MoreProfileTest, ExporterProfileLoadKeepsTheFirstApplicationUnderLatest)
{
    MoreProfileProviders::setExporterApplicationsLoader([](AppState &) -> QCoro::Task<QList<QVariantMap>> {
        co_return QList<QVariantMap>{{{"legal_name", "Kahawa Exports Ltd"}}, {{"legal_name", "Older"}}};
    });
    auto state = stateFor(UserRole::exporter);
    const QVariantMap profile = runTask(MoreProfileProviders(*state).loadExporterProfile());
    EXPECT_EQ(profile.value("latest").toMap().value("legal_name").toString(), QStringLiteral("Kahawa Exports Ltd"));
}

TEST_F(MoreProfileTest, TheBuiltInExporterLoadIsEmptyOffline)
{
    auto state = stateFor(UserRole::exporter, "submitted");
    // No loader is set here, so the built-in one runs, and offline it must end with an empty
    // application and not with an error.
    state->isOnline = false;
    const QVariantMap profile = runTask(MoreProfileProviders(*state).loadExporterProfile());
    EXPECT_TRUE(profile.value("latest").toMap().isEmpty());
    MoreProfileProviders providers(*state);
    // An empty application still gives the full ten rows. The name and phone then come from the
    // state, fields without a value read "Not recorded", and the "submitted" status is shown as
    // "Under review".
    const MoreProfileDetails details = MoreProfileDetailsBuilder::build(*state, providers);
    ASSERT_EQ(details.kind, MoreProfileDetails::Kind::rows);
    ASSERT_EQ(details.rows.size(), 10);
    EXPECT_EQ(details.rows.at(0).value, QStringLiteral("Amina Wanjiru"));
    EXPECT_EQ(details.rows.at(1).value, QStringLiteral("Not recorded"));
    EXPECT_EQ(details.rows.at(6).value, QStringLiteral("Not recorded"));
    EXPECT_EQ(details.rows.at(8).value, QStringLiteral("Under review")); // from the access state
    EXPECT_EQ(details.rows.at(9).value, QStringLiteral("+254700111222"));
    EXPECT_TRUE(details.rows.last().isLast);
}

// The same hub data is shown for two facility types, and then a failing loader shows how its error
// becomes the message.
TEST_F(MoreProfileTest, HubDetailsShowTheFacilityOrTheUnavailableText)
{
    MoreProfileProviders::setHubDashboardLoader([](AppState &) -> QCoro::Task<QVariantMap> {
        co_return QVariantMap{{"owner_name", "Peter Kamau"},
                              {"facility_id", "FAC-9"},
                              {"county", "Nyeri"},
                              {"storage_capacity_mt", 12.5},
                              {"commodities", QVariantList{"Coffee", "Macadamia"}},
                              {"active", true}};
    });
    for (const char *type : {"collection_hub", "dry_mill"}) {
        // The facility type isn't part of the scope key, so without this the dry mill pass could
        // be served the load made for the collection hub.
        MoreProfileProviders::invalidateAll();
        auto state = stateFor(UserRole::aggregator);
        state->activePrimaryFacilityType = QString::fromLatin1(type);
        MoreProfileProviders providers(*state);
        // The load is run to its end first, because build() is an ordinary call that doesn't wait
        // for one.
        runTask(providers.loadHubDashboard());
        const MoreProfileDetails details = MoreProfileDetailsBuilder::build(*state, providers);
        ASSERT_EQ(details.rows.size(), 7) << type;
        const bool mill = QString::fromLatin1(type) == "dry_mill";
        EXPECT_EQ(details.rows.at(0).label, mill ? QStringLiteral("Plant / Mill Manager") : QStringLiteral("Hub Manager"));
        EXPECT_EQ(details.rows.at(0).value, QStringLiteral("Peter Kamau"));
        EXPECT_EQ(details.rows.at(2).value, QStringLiteral("FAC-9"));
        EXPECT_EQ(details.rows.at(4).value, QStringLiteral("12.5 MT"));
        // A mill shows a fixed coffee text here although the loader returned both commodities,
        // while a hub joins the list with commas.
        EXPECT_EQ(details.rows.at(5).value, mill ? QStringLiteral("Coffee (Parchment, Hulling & Green Grades)")
                                                 : QStringLiteral("Coffee, Macadamia"));
        EXPECT_EQ(details.rows.at(6).value, QStringLiteral("Active"));
    }

    MoreProfileProviders::invalidateAll();
    MoreProfileProviders::setHubDashboardLoader([](AppState &) -> QCoro::Task<QVariantMap> {
        throw StateError(QStringLiteral("Bad state: No active collection hub is assigned to this operator."));
        // This line can't be reached, but its co_return makes the lambda a coroutine. Without it
        // the exception would leave the loader call directly and not be carried by the task.
        co_return QVariantMap{};
    });
    auto state = stateFor(UserRole::aggregator);
    MoreProfileProviders providers(*state);
    auto load = providers.hubDashboardLoad();
    // The loader throws before it suspends, so the load is finished at once and the clock needn't
    // move.
    ASSERT_TRUE(load->isDone());
    const MoreProfileDetails details = MoreProfileDetailsBuilder::build(*state, providers);
    EXPECT_EQ(details.kind, MoreProfileDetails::Kind::unavailable);
    // The "Bad state: " prefix of the error is dropped, and the rest follows the fixed first
    // sentence.
    EXPECT_EQ(details.message, QStringLiteral("Live collection-hub details are unavailable. No active collection hub is "
                                              "assigned to this operator."));
}

// With no loader set, a "submitted" operator is refused before anything suspends, so the error is
// there as soon as the load is returned.
TEST_F(MoreProfileTest, TheBuiltInHubLoadNeedsAVerifiedOnlineOperator)
{
    auto state = stateFor(UserRole::aggregator, "submitted");
    MoreProfileProviders providers(*state);
    auto load = providers.hubDashboardLoad();
    ASSERT_TRUE(load->isDone());
    EXPECT_EQ(load->errorText(),
              QStringLiteral("Collection-hub dashboard requires a verified, online collection-hub operator."));
}

TEST_F(MoreProfileTest, FarmerAndAgrovetRowsComeFromTheState)
{
    auto farmer = stateFor(UserRole::farmer);
    // With no id type recorded, the first row's label must fall back to the translated
    // "national_id" text.
    farmer->idType.clear();
    farmer->nationalId = QStringLiteral("12345678");
    MoreProfileProviders providers(*farmer);
    MoreProfileDetails details = MoreProfileDetailsBuilder::build(*farmer, providers);
    ASSERT_EQ(details.rows.size(), 8);
    EXPECT_EQ(details.rows.at(0).label, L10n::tr(QStringLiteral("national_id")));
    EXPECT_EQ(details.rows.at(0).value, QStringLiteral("12345678"));
    EXPECT_EQ(details.rows.at(1).value, QStringLiteral("\u2014")); // no gender recorded
    EXPECT_EQ(details.rows.at(7).label, QStringLiteral("Water Quality"));

    // The store phone wins over the session phone, the session phone is used when the store has
    // none, and a dash stands in when both are empty.
    const struct {
        const char *storePhone;
        const char *sessionPhone;
        const char *shown;
    } phones[] = {{"+254711000000", "+254700111222", "+254711000000"},
                  {"", "+254700111222", "+254700111222"},
                  {"", "", "\u2014"}};
    for (const auto &p : phones) {
        auto agrovet = stateFor(UserRole::agrovet);
        agrovet->operatorStorePhone = QString::fromLatin1(p.storePhone);
        agrovet->sessionPhone = QString::fromLatin1(p.sessionPhone);
        MoreProfileProviders agrovetProviders(*agrovet);
        details = MoreProfileDetailsBuilder::build(*agrovet, agrovetProviders);
        ASSERT_EQ(details.rows.size(), 6);
        EXPECT_EQ(details.rows.at(3).value, QString::fromUtf8(p.shown));
        EXPECT_EQ(details.rows.at(0).value, QStringLiteral("My Agrovet Store"));
        EXPECT_EQ(details.rows.at(5).value, QStringLiteral("8:00 AM - 6:00 PM"));
    }
}

// Numbers and numeric text both become a KG label, with 1250.5 keeping its fraction, while text
// that isn't a number counts as not recorded.
TEST(ExporterMoreProfileTest, CapacityStatusAndInitialsTables)
{
    const struct {
        QVariant capacity;
        const char *label;
    } capacities[] = {{12000, "12000 KG"},  {1250.5, "1250.5 KG"}, {QStringLiteral("900"), "900 KG"},
                      {QStringLiteral("lots"), "Not recorded"}, {QVariant(), "Not recorded"}};
    for (const auto &c : capacities) {
        QVariantMap row{{"legal_name", "X"}};
        // An invalid variant stands for a row without the key, so nothing is inserted for it.
        if (c.capacity.isValid())
            row.insert("declared_storage_capacity_kg", c.capacity);
        EXPECT_EQ(ExporterMoreProfile::fromApplicationMap(row).storageCapacityLabel(), QString::fromLatin1(c.label));
    }

    // Matching ignores case and folds several words into one label, such as "Declined" into
    // "Rejected". An unknown status is shown with its underscores turned into spaces and its case
    // left alone.
    const struct {
        const char *status;
        const char *shown;
    } statuses[] = {{"PENDING_VERIFICATION", "Under review"}, {"approved", "Approved"}, {"Declined", "Rejected"},
                    {"expired", "Suspended"},  {"in_progress", "Incomplete"}, {"awaiting_customs_check", "awaiting customs check"}};
    for (const auto &s : statuses)
        EXPECT_EQ(ExporterMoreProfile::humanizeStatus(QString::fromLatin1(s.status)), QString::fromLatin1(s.shown));

    const ExporterMoreProfile empty = ExporterMoreProfile::fromApplicationMap({});
    // The application has no status of its own, so the access state name passed in decides the
    // label.
    EXPECT_EQ(empty.applicationStatusLabel("notStarted"), QStringLiteral("Incomplete"));
    EXPECT_EQ(empty.applicationStatusLabel("underReview"), QStringLiteral("Under review"));
    EXPECT_EQ(empty.organisationTitle({}), QStringLiteral("Export organisation"));
    // Text is trimmed before it is judged: a name of two spaces counts as absent, " WH-1 " loses
    // its padding, and an invalid variant gives no value.
    const ExporterMoreProfile trimmed =
        ExporterMoreProfile::fromApplicationMap({{"legal_name", "  "}, {"warehouse_code", " WH-1 "}, {"status", QVariant()}});
    EXPECT_FALSE(trimmed.legalName.has_value());
    EXPECT_EQ(trimmed.warehouseCode.value_or(QString()), QStringLiteral("WH-1"));
    EXPECT_FALSE(trimmed.status.has_value());

    // The initials are the upper-cased first letters of at most two words, so "Amina Wanjiru
    // Otieno" gives "AW". Tabs separate words as spaces do, and a blank name gives a question
    // mark.
    const struct {
        const char *name;
        const char *initials;
    } names[] = {{"amina", "A"}, {"Amina Wanjiru Otieno", "AW"}, {"   ", "?"}, {"", "?"}, {" peter\t kamau ", "PK"}};
    for (const auto &n : names)
        EXPECT_EQ(initials(QString::fromLatin1(n.name)), QString::fromLatin1(n.initials)) << n.name;
}

} // namespace
