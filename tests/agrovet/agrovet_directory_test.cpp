// The store directory against the fake backend: load order, local fallback, the time limit
// of the reads, the partner stores and the policy credit refresh.
#include "agrovet_fixture.h"

#include <gtest/gtest.h>

namespace {

using AgrovetTest::arr;
using AgrovetTest::obj;

// Adds two helpers to the shared state fixture: a runner that lets a test act while a coroutine is
// still waiting, where runTask only hands back the finished value, and a reducer from stores to
// ids.
class AgrovetDirectoryTest : public AgrovetStateTest
{
protected:
    // Runs `task` while the test moves the fake clock; gives its value.
    template <typename T>
    T runAdvancing(QCoro::Task<T> task, const std::function<void()> &whileRunning)
    {
        // capture fills these three in: done is what the wait below polls, and value and error are
        // read only after it.
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        // The task is handed over before whileRunning is called, so clock moves made in the
        // callback act on a read that is already under way.
        detail::capture<T>(std::move(task), value, error, done);
        whileRunning();
        // Spins the event loop for up to 5 seconds of real time; moving the fake clock does not
        // shorten this limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        // An exception from inside the coroutine is rethrown here, so it reaches the test as if
        // the task had been awaited directly.
        if (error)
            std::rethrow_exception(error);
        // A task that left no value gives a default-made T, for example an empty list, so the
        // caller's own assertions report it as well.
        return value.value_or(T{});
    }
    // Keeps the order of the input, which the newest-first check relies on.
    QStringList ids(const QList<AgrovetStore> &stores)
    {
        QStringList out;
        for (const AgrovetStore &s : stores)
            out << s.storeId.value();
        return out;
    }
};

// Online, the list has to arrive newest first and also be written to the local store; the second
// read, made offline, proves the writing.
TEST_F(AgrovetDirectoryTest, StoreListComesNewestFirstAndIsKeptLocally)
{
    // The older row goes in first, so the expected order of new before old cannot come from the
    // order of insertion.
    m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"old","name":"Old Shop","created_at":"2026-01-01T00:00:00Z","is_verified":true})"));
    m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"new","name":"New Shop","town":"Karatina","created_at":"2026-03-01T00:00:00Z"})"));
    const QList<AgrovetStore> stores = runTask(state().fetchAllAgrovetStores());
    EXPECT_EQ(ids(stores), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    // The row has a town but no location, so the location is filled from the town.
    EXPECT_EQ(stores.first().location.value(), QStringLiteral("Karatina"));
    // is_verified is missing from this row and must read as false.
    EXPECT_FALSE(stores.first().isVerified);
    const QList<FakeRequest> reads = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovets"));
    // Fatal on purpose, because the next line takes the first element.
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(AgrovetTest::param(reads.first(), QStringLiteral("order")), QStringLiteral("created_at.desc"));

    // From here on the answer can come only from what the first fetch saved and from the seeded
    // rows.
    state().isOnline = false;
    const QStringList local = ids(runTask(state().fetchAllAgrovetStores()));
    EXPECT_TRUE(local.contains(QStringLiteral("new")) && local.contains(QStringLiteral("old")));
    EXPECT_TRUE(local.contains(QStringLiteral("store_osiru"))) << "the demo stores stay";
}

// A backend without rows and a backend that fails must both leave the caller with the local rows
// instead of an empty list.
TEST_F(AgrovetDirectoryTest, EmptyOrFailedReadsFallBackToTheLocalStore)
{
    // Both tables are left without rows, which is the empty half of the case; the 522 further down
    // is the failed half.
    m_backend.table(QStringLiteral("agrovets"));
    m_backend.table(QStringLiteral("agrovet_products"));
    const QList<AgrovetStore> seeded = runTask(m_store->getAllAgrovetStores());
    ASSERT_FALSE(seeded.isEmpty());
    // Compares with the count taken before the fetch, so a fallback that loses or adds stores does
    // not pass.
    EXPECT_EQ(runTask(state().fetchAllAgrovetStores()).size(), seeded.size());

    LogCapture log;
    // The failure is tied to the products path, so other reads are not affected by it.
    m_backend.failNext(FakeReply::json(522, obj(R"({"message":"origin timeout"})")), QStringLiteral("/rest/v1/agrovet_products"));
    const QList<AgrovetProduct> products = runTask(state().fetchProductsForStore(QStringLiteral("store_osiru")));
    EXPECT_FALSE(products.isEmpty()) << "the seeded products of the store";
    for (const AgrovetProduct &p : products)
        EXPECT_EQ(p.agrovetStoreId.value(), QStringLiteral("store_osiru"));
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("Failed to fetch store products from Supabase (handled timeout/522): ")));
    // A missing store id gives an empty list, not the products of every store.
    EXPECT_TRUE(runTask(state().fetchProductsForStore(QString())).isEmpty());
}

// The held reply carries a product called late, so its absence from the result shows that the
// seeded rows answered after the limit ran out.
TEST_F(AgrovetDirectoryTest, ReplyHeldPastTheLimitGivesTheSeededRows)
{
    FakeReply slow = FakeReply::json(200, arr(R"([{"product_id":"late","agrovet_id":"store_osiru","name":"Late"}])"));
    slow.delayMs = 1500;
    m_backend.failNext(slow, QStringLiteral("/rest/v1/agrovet_products"));
    const QList<AgrovetProduct> products = runAdvancing(state().fetchProductsForStore(QStringLiteral("store_osiru")), [this] {
        // Waits until the backend has seen the request, so the clock moves below count against a
        // read that has begun.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_products")).isEmpty(); }, 3000));
        // The clock moves 5900 ms and then 200 ms, 6100 ms in all. The event loop runs in between,
        // so whatever is due by 5900 ms is handled before the last step.
        clock().advance(std::chrono::milliseconds(5900));
        QCoreApplication::processEvents();
        clock().advance(std::chrono::milliseconds(200));
    });
    ASSERT_FALSE(products.isEmpty());
    for (const AgrovetProduct &p : products)
        EXPECT_NE(p.productId.value(), QStringLiteral("late"));
}

// This row names its store in agrovet_store_id and its key in id, while other rows use agrovet_id
// and product_id; both spellings must be found and saved.
TEST_F(AgrovetDirectoryTest, ProductsOfEitherStoreColumnAreSavedWithDefaults)
{
    m_backend.table(QStringLiteral("agrovet_products"))
        .insert(obj(R"({"id":"p1","agrovet_store_id":"store_x","name":"Urea","cost":2.675,"is_active":true})"));
    const QList<AgrovetProduct> products = runTask(state().fetchProductsForStore(QStringLiteral("store_x")));
    ASSERT_EQ(products.size(), 1);
    // The row has no stock_quantity, so 50 is the default that was filled in.
    EXPECT_EQ(products.first().stockQuantity, 50);
    const FakeRequest read = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_products")).first();
    // Both store columns go into one "or" filter, so a single request finds rows of either kind.
    EXPECT_EQ(AgrovetTest::param(read, QStringLiteral("or")), QStringLiteral("(agrovet_id.eq.store_x,agrovet_store_id.eq.store_x)"));
    EXPECT_EQ(AgrovetTest::param(read, QStringLiteral("is_active")), QStringLiteral("eq.true"));
    // Reads the local store directly to show that the fetch saved the row.
    const QList<AgrovetProduct> local = runTask(m_store->getProductsForStore(QStringLiteral("store_x")));
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(local.first().name.value(), QStringLiteral("Urea"));
}

// The sync filters where the plain fetch does not: of three rows, only the verified one with an id
// may reach the local store.
TEST_F(AgrovetDirectoryTest, SyncKeepsOnlyVerifiedStoresWithAnId)
{
    // "seeds" and "Seeds & Hybrids" are two spellings of one category, so the three entries become
    // two once they are normalised and the duplicate is dropped.
    m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"v1","name":"Verified","is_verified":true,"categories_supported":["seeds","Seeds & Hybrids","Veterinary"]})"));
    m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"","name":"Blank","is_verified":true})"));
    m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"u1","name":"Unverified","is_verified":false})"));
    runTask(state().syncAgrovetStoresFromSupabase());
    QStringList names;
    QStringList categories;
    for (const AgrovetStore &s : runTask(m_store->getAllAgrovetStores())) {
        names << s.name.value();
        if (s.storeId.value() == QLatin1String("v1"))
            categories = s.categoriesSupported;
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Verified")));
    EXPECT_FALSE(names.contains(QStringLiteral("Blank")));
    EXPECT_FALSE(names.contains(QStringLiteral("Unverified")));
    EXPECT_EQ(categories, (QStringList{QStringLiteral("Seeds & Hybrids"), QStringLiteral("Veterinary")}));
    // The installed category rules serve the local lookup by category.
    state().fetchAllAgrovetStores();
    // The lookup asks for "seed", a third spelling, and must still find the store kept under
    // "Seeds & Hybrids".
    const QList<AgrovetStore> seedStores = runTask(m_store->getAgrovetStoresForCategory(QStringLiteral("seed")));
    bool found = false;
    for (const AgrovetStore &s : seedStores)
        found = found || s.storeId.value() == QLatin1String("v1");
    EXPECT_TRUE(found);
}

// Loading the partners also refreshes the policy summaries, and the session's limits are then
// taken from those.
TEST_F(AgrovetDirectoryTest, PartnerStoresAndPolicySummariesRefreshTogether)
{
    enrolFarmer();
    // Two summaries tell the possible rules apart: the expected 9000 and 20000 are the second
    // row's figures, the larger in both columns, and not the sums 14000 and 28000.
    answer(QStringLiteral("get_farmer_policy_credit_summaries"),
           arr(R"([{"available_credit":5000,"effective_credit_limit":8000},{"available_credit":9000,"effective_credit_limit":20000}])"));
    answer(QStringLiteral("list_farmer_partner_agrovets"), arr(R"([{"partnership_id":"p-1","store_id":"s1","available_credit_at_partnership":4000}])"));
    m_backend.table(QStringLiteral("agrovet_input_financing"));
    const QList<QVariantMap> partners = runTask(state().listFarmerPartnerAgrovets());
    ASSERT_EQ(partners.size(), 1);
    EXPECT_EQ(state().farmerPartnerAgrovets.size(), 1);
    EXPECT_TRUE(state().policyCreditMode);
    EXPECT_EQ(state().availableCreditLimit(), Money::fromWhole(9000));
    EXPECT_EQ(state().calculatedCreditLimit(), Money::fromWhole(20000));
    EXPECT_EQ(state().creditTier(), QStringLiteral("Bronze Starter"));
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("list_farmer_partner_agrovets")).size(), 1)
        << "the cached rows answer; no second call";

    // A failed refresh keeps what was there.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("busy")), QStringLiteral("/rest/v1/rpc/get_farmer_policy_credit_summaries"));
    runTask(state().refreshFarmerPolicyCredit());
    EXPECT_TRUE(state().policyCreditMode);
    EXPECT_EQ(state().farmerPartnerAgrovets.size(), 1);

    // Offline the policy mode goes off and both lists are emptied.
    state().isOnline = false;
    runTask(state().refreshFarmerPolicyCredit());
    EXPECT_FALSE(state().policyCreditMode);
    EXPECT_TRUE(state().farmerPartnerAgrovets.isEmpty());
    EXPECT_TRUE(state().policyCreditSummaries.isEmpty());
}

} // namespace
