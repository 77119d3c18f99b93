// Policy financing rows: cart lines, order merge, ledger keys, the legacy test, the
// farmer's ledger entry and the farmer's credit calls.
#include "finance_fixture.h"
#include "platform/logging.h"
#include "services/farmer/input_credit_ledger.h"
#include "services/finance/cooperative_policy_service.h"
#include "support/fake_clock.h"
#include "utils/money.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;
using FinanceTest::row;
using FinanceTest::rows;
using S = CooperativePolicyService;

QString lineText(const CreditCartLine &line, const char *key)
{
    const QVariant value = line.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return QStringLiteral("<none>");
    return value.toString();
}

// Keeps the order of the list, which the sorting checks rely on. A map without the key still adds
// an empty text, so the result has as many entries as the input.
QStringList idsOf(const QList<QVariantMap> &list, const char *key = "id")
{
    QStringList out;
    for (const QVariantMap &map : list)
        out.append(map.value(QLatin1String(key)).toString());
    return out;
}

// A value that cannot be read as money becomes -999999, an amount no test here expects, so the
// comparison fails with a visible number instead of dereferencing an empty optional.
Money money(const QVariant &value)
{
    return Money::fromVariant(value).value_or(Money::fromWhole(-999999));
}

TEST(FinancingRowsTest, CartLinesTakeTheirKeysIdsAndDefaults)
{
    // Two lines without line_key: the first keyed by its product id, the second by its position.
    const QVariantMap single = row(R"({"id": "fin-1", "cart_line_items": [
        {"product_id": "p-urea", "name": "Urea", "quantity": 2, "unit_price": 1500, "total_cost": 3000},
        {"item_name": "Maize seed", "quantity": 1.5, "category": "Seeds & Hybrids", "id": "line-own"}]})");
    const QList<CreditCartLine> lines = S::cartItemsFromFinancingRow(single);
    ASSERT_EQ(lines.size(), 2);
    // The key falls back in two steps: the product id if there is one, otherwise the position
    // counted from 1. The second line sits at index 1 and has no product id, hence "line_2".
    EXPECT_EQ(lineText(lines[0], "line_key"), QStringLiteral("p-urea"));
    EXPECT_EQ(lineText(lines[1], "line_key"), QStringLiteral("line_2"));
    EXPECT_EQ(lineText(lines[0], "id"), QStringLiteral("fin-1")) << "the owner's id stands in";
    EXPECT_EQ(lineText(lines[1], "id"), QStringLiteral("line-own"));
    // The two name keys fill each other: this line came with only "name" and the next one with
    // only "item_name", yet both can be read under either key afterwards.
    EXPECT_EQ(lineText(lines[0], "item_name"), QStringLiteral("Urea"));
    EXPECT_EQ(lineText(lines[1], "name"), QStringLiteral("Maize seed"));
    EXPECT_EQ(lineText(lines[0], "category"), QStringLiteral("Inputs"));
    EXPECT_EQ(lineText(lines[1], "category"), QStringLiteral("Seeds & Hybrids"));
    // Only names, ids, keys and the category get defaults. A missing price stays unset, so it
    // cannot be mistaken for a price of zero.
    EXPECT_EQ(lineText(lines[1], "unit_price"), QStringLiteral("<none>")) << "amounts stay as they are";
    // The first line arrives with five keys, and id, line_key, item_name and category are added,
    // which makes nine.
    EXPECT_EQ(lines[0].size(), 9) << "every key of a cart line is set";

    // A given financing id is the owner; cart_items only when cart_line_items is absent.
    const QList<CreditCartLine> named = S::cartItemsFromFinancingRow(single, QStringLiteral("fin-given"));
    EXPECT_EQ(lineText(named[0], "id"), QStringLiteral("fin-given"));
    EXPECT_TRUE(S::cartItemsFromFinancingRow(row(R"({"id": "x", "cart_line_items": {"a": 1}, "cart_items": [{"name": "n"}]})"))
                    .isEmpty())
        << "a present value that is not a list does not fall back";
    // A null counts as absent here, unlike the object in the case above, so the single entry of
    // cart_items is used.
    EXPECT_EQ(S::cartItemsFromFinancingRow(row(R"({"id": "x", "cart_line_items": null, "cart_items": [{"name": "n"}]})")).size(), 1);
    EXPECT_TRUE(S::cartItemsFromFinancingRow(row(R"({"id": "x", "cart_line_items": []})")).isEmpty());
    // One element that is not an object rejects the whole list. Key collection in
    // policyFinancingLedgerKeys is more lenient and passes over such an element.
    EXPECT_THROW(S::cartItemsFromFinancingRow(row(R"({"cart_line_items": [{"name": "a"}, 7]})")), StateError);

    // The farmer ledger's own call goes through the same shaping.
    const QVariantList ledgerLines =
        InputCreditLedger::cartItemsFromRow(obj(R"({"id": "r9", "cart_items": [{"name": "DAP"}]})"), QStringLiteral("r9"));
    ASSERT_EQ(ledgerLines.size(), 1);
    EXPECT_EQ(ledgerLines.first().toMap().value(QStringLiteral("line_key")).toString(), QStringLiteral("line_1"));
    // The organisation is trimmed before it is tested, so blanks alone do not make a row policy
    // scoped.
    EXPECT_TRUE(InputCreditLedger::isPolicyScopedRow(obj(R"({"organization_id": " org "})")));
    EXPECT_FALSE(InputCreditLedger::isPolicyScopedRow(obj(R"({"organization_id": "   "})")));
}

TEST(FinancingRowsTest, OrdersMergeOldestFirstWithExactSums)
{
    // Three rows of one order (one id padded with blanks) and one row without an order.
    const QList<QVariantMap> input = rows(R"([
        {"id": "a3", "order_id": "ORD-7", "item_name": "Foliar", "quantity": 1.5, "total_cost": 0.1,
         "created_at": "2026-03-03T08:00:00Z"},
        {"id": "solo", "item_name": "Hoe", "total_cost": 900, "created_at": "2026-03-02T08:00:00Z"},
        {"id": "a1", "order_id": " ORD-7 ", "item_name": "Urea", "quantity": 2, "total_cost": 0.2,
         "created_at": "2026-03-01T08:00:00Z"},
        {"id": "a2", "order_id": "ORD-7", "total_cost": 0.7, "created_at": "2026-03-01T09:00:00.123456+03:00",
         "organization_id": "org-1"}
    ])");
    // Age is compared as an instant, not as clock text: a2 at 09:00+03:00 is 06:00 UTC and so
    // older than a1 at 08:00 UTC. The order of age is therefore a2, a1, a3, and " ORD-7 " joins
    // the group once it is trimmed.
    const QList<QVariantMap> merged = S::mergePolicyFinancingOrders(input);
    ASSERT_EQ(merged.size(), 2);
    const QVariantMap &order = merged.at(1);
    // The merged order is placed by its oldest row, 1 March, so it comes after "solo" of 2 March
    // even though it also contains a3 of 3 March. Its id is the order id, not "a2".
    EXPECT_EQ(idsOf(merged), (QStringList{"solo", "ORD-7"})) << "newest first; the oldest row's order id";
    // Parts follow the age of the rows. a2 has neither name nor quantity and shows as "Input
    // (x1)", and the 1.5 of a3 is shown as a whole number, 2.
    EXPECT_EQ(order.value(QStringLiteral("item_name")).toString(), QStringLiteral("Input (x1), Urea (x2), Foliar (x2)"));
    // Added as doubles in this order, the three amounts fall just short of 1, so the sum has to be
    // kept in Money all the way.
    EXPECT_EQ(money(order.value(QStringLiteral("total_cost"))), Money::fromWhole(1)) << "0.7 + 0.2 + 0.1 exactly";
    // Only a2 carries an organisation, so finding it here shows which row the merged order was
    // copied from.
    EXPECT_EQ(order.value(QStringLiteral("organization_id")).toString(), QStringLiteral("org-1"))
        << "a copy of the oldest row";
    const QVariantList lines = order.value(QStringLiteral("cart_items")).toList();
    // None of the three rows has an embedded cart, so each one contributes a single line built
    // from its own fields.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(order.value(QStringLiteral("items")).toList(), lines);
    EXPECT_EQ(lines.first().toMap().value(QStringLiteral("category")).toString(), QStringLiteral("Inputs"));
    // The first line comes from a2, which has no quantity; the default of 1 is stored in the line
    // as well as shown in the item name.
    EXPECT_EQ(money(lines.first().toMap().value(QStringLiteral("quantity"))), Money::fromWhole(1));

    // Without order ids a row merges alone and keeps its embedded lines under both keys.
    const QVariantMap alone =
        S::mergePolicyFinancingApplication(rows(R"([{"id": "f1", "cart_line_items": [{"name": "A"}, {"name": "B"}]}])"));
    EXPECT_EQ(alone.value(QStringLiteral("cart_items")).toList().size(), 2);
    EXPECT_EQ(alone.value(QStringLiteral("items")).toList().size(), 2);
    // An amount given as text is refused even when it looks like a number. Skipping it or counting
    // it as zero would understate what the order costs.
    EXPECT_THROW(S::mergePolicyFinancingApplication(rows(R"([{"id": "1", "order_id": "o", "total_cost": "500"},
                                                              {"id": "2", "order_id": "o", "total_cost": 1}])")),
                 StateError)
        << "a total that is a text";
}

// The entry is the JSON of one ledger log and the flag is the expected answer. The name also
// becomes part of the test's name, so it must be unique and hold only letters, digits and blanks.
struct LegacyCase {
    const char *name;
    const char *entry;
    bool legacy;
};

class LegacyLogTest : public ::testing::TestWithParam<LegacyCase>
{
};

TEST_P(LegacyLogTest, AgainstThePolicyKeys)
{
    // The keys collected here are fin-1, ORD-1, line-9, fin-2 and line-10. The bare 4 and the
    // blank line id add nothing and do not throw, and ids are trimmed on this side as well as in
    // the entry under test.
    const PolicyLedgerKeys keys = S::policyFinancingLedgerKeys(rows(R"([
        {"id": " fin-1 ", "order_id": "ORD-1", "cart_items": [{"id": "line-9"}, 4, {"id": "  "}]},
        {"id": "fin-2", "items": [{"id": "line-10"}]}])"));
    EXPECT_EQ(S::isLegacyInputCreditLog(row(GetParam().entry), keys), GetParam().legacy) << GetParam().name;
}

// An entry is legacy only if nothing ties it to a policy: no flag that is a real boolean true, no
// organisation left after trimming, and no id, order, request or cart line id among the keys. The
// flag given as the text "true" does not count, so that entry is decided by its id "other", which
// is unknown.
INSTANTIATE_TEST_SUITE_P(
    Entries, LegacyLogTest,
    ::testing::Values(LegacyCase{"request id equals an order id", R"({"request_id": "ORD-1"})", false},
                      LegacyCase{"trimmed id", R"({"id": "  fin-1"})", false},
                      LegacyCase{"cart line id", R"({"items": [{"id": "line-10 "}]})", false},
                      LegacyCase{"scoped flag", R"({"is_policy_scoped": true, "id": "other"})", false},
                      LegacyCase{"scoped flag as text is still tested", R"({"is_policy_scoped": "true", "id": "other"})", true},
                      LegacyCase{"organisation", R"({"organization_id": "org", "id": "other"})", false},
                      LegacyCase{"blank organisation", R"({"organization_id": "  ", "id": "other"})", true},
                      LegacyCase{"unknown references", R"({"id": "x", "order_id": "y", "cart_items": [{"id": "z"}]})", true}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterised
        // test, so the blanks are replaced.
        QString name = QString::fromUtf8(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(FinancingRowsTest, LedgerKeysKeepFirstAddedOrderOnce)
{
    const PolicyLedgerKeys keys = S::policyFinancingLedgerKeys(
        rows(R"([{"id": "a", "order_id": "O", "cart_items": [{"id": "l1"}], "items": [{"id": "l1"}, {"id": "l2"}]},
                 {"id": 42, "order_id": "O"}])"));
    // Within a row the order is id, order id, cart_items, then items. "l1" appears in both lists
    // and "O" in both rows, yet each is kept once at its first place, and the numeric id 42 is
    // stored as text.
    EXPECT_EQ(keys.values(), (QStringList{"a", "O", "l1", "l2", "42"}));
    // With no keys collected, nothing matches, whatever ids the entry carries.
    EXPECT_FALSE(S::inputCreditLogMatchesPolicyKeys(row(R"({"id": "a"})"), PolicyLedgerKeys()));
}

// The platform fixture supplies the clock that a test can set, which the default date of an entry
// depends on.
class LedgerEntryTest : public PlatformFixture
{
};

TEST_F(LedgerEntryTest, EntryOfAMergedOrderAndItsDefaults)
{
    const QVariantMap entry = S::farmerPolicyFinancingToLedgerLog(
        row(R"J({"id": "fin-1", "order_id": "ORD-3", "item_name": "Urea (x2)", "total_cost": 1250.5, "amount_repaid": 0.1,
                "created_at": "2026-03-05T23:30:00+03:00", "agrovets": {"location": "Nyeri"}, "vendor_name": "Amani",
                "pickup_otp": "482913", "season": "2026", "cart_items": [{"id": "l1", "name": "Urea"}]})J"));
    // The order id takes the place of the row id "fin-1", so the entry is identified by the whole
    // order and not by one of its rows.
    EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), QStringLiteral("ORD-3"));
    EXPECT_EQ(entry.value(QStringLiteral("order_id")).toString(), QStringLiteral("ORD-3"));
    EXPECT_EQ(entry.value(QStringLiteral("vendor")).toString(), QStringLiteral("Agrovert"))
        << "an embedded store without a name wins over vendor_name";
    // 23:30 at +03:00 is 20:30 UTC, still 5 March. Converting to a zone far enough east would give
    // the 6th.
    EXPECT_EQ(entry.value(QStringLiteral("date")).toString(), QStringLiteral("05/03/2026")) << "taken in UTC";
    EXPECT_EQ(money(entry.value(QStringLiteral("cost"))), *Money::parse(QStringLiteral("1250.5")));
    EXPECT_EQ(money(entry.value(QStringLiteral("amount_repaid"))), *Money::parse(QStringLiteral("0.1")));
    // The row has no status, so both the raw approval status and the readable one fall back to
    // pending.
    EXPECT_EQ(entry.value(QStringLiteral("approval_status")).toString(), QStringLiteral("pending_approval"));
    EXPECT_EQ(entry.value(QStringLiteral("status")).toString(), QStringLiteral("Pending"));
    // Set by the conversion itself, since this row has no organisation. It is the boolean that
    // isLegacyInputCreditLog looks for, so a converted entry is not taken for a legacy one.
    EXPECT_TRUE(entry.value(QStringLiteral("is_policy_scoped")).toBool());
    EXPECT_EQ(entry.value(QStringLiteral("cart_items")).toList().size(), 1);
    EXPECT_EQ(entry.value(QStringLiteral("sms_otp")).toString(), QStringLiteral("482913"));

    // The clock must be set before the conversion, because a row without created_at takes its date
    // from it.
    clock().setNow(QDateTime(QDate(2026, 7, 9), QTime(10, 0)));
    const QVariantMap bare = S::farmerPolicyFinancingToLedgerLog(row(R"({"id": 17, "status": "disbursed", "vendor_name": "Zuri"})"));
    EXPECT_EQ(bare.value(QStringLiteral("id")).toString(), QStringLiteral("17"));
    // Optional parts that the row lacks are left out of the entry altogether instead of being
    // added empty, so callers can test for the key.
    EXPECT_FALSE(bare.contains(QStringLiteral("order_id")));
    EXPECT_FALSE(bare.contains(QStringLiteral("cart_items")));
    EXPECT_EQ(bare.value(QStringLiteral("item")).toString(), QStringLiteral("Input order"));
    EXPECT_EQ(bare.value(QStringLiteral("approval_status")).toString(), QStringLiteral("disbursed"));
    EXPECT_EQ(bare.value(QStringLiteral("vendor")).toString(), QStringLiteral("Zuri"));
    EXPECT_EQ(bare.value(QStringLiteral("date")).toString(), QStringLiteral("09/07/2026")) << "today without a time";
    // The same rule as in the merge: a total given as text raises an error and no entry is
    // produced.
    EXPECT_THROW(S::farmerPolicyFinancingToLedgerLog(row(R"({"id": 1, "total_cost": "100"})")), StateError);
}

TEST_F(LedgerEntryTest, PickupCodeNeverReachesALogLineOrTheLocalRecord)
{
    // The capture has to exist before the conversion and the warning, so that anything either of
    // them logs is recorded.
    auto capture = std::make_unique<LogCapture>();
    const QVariantMap entry =
        S::farmerPolicyFinancingToLedgerLog(row(R"({"id": "fin-8", "item_name": "DAP", "pickup_otp": "771204"})"));
    qWarning().noquote() << QStringLiteral("[Ledger] entry ") + entry.value(QStringLiteral("id")).toString()
                                + QStringLiteral(" code ") + entry.value(QStringLiteral("pickup_otp")).toString();
    const QStringList lines = capture->lines();
    // Exactly one line means the conversion logged nothing of its own; the only line is the
    // warning written above.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines.first().contains(QStringLiteral("771204"))) << lines.first().toStdString();
    // Finding the id shows that the message really reached the log, so the missing code is not
    // simply due to an empty line.
    EXPECT_TRUE(lines.first().contains(QStringLiteral("fin-8")));

    // The local ledger record keeps the item, the cost and the date only.
    const QVariantMap reread = InputCreditLedger::fromStored(InputCreditLedger::toStored(entry));
    // A QVariantMap returns its keys sorted, hence the alphabetical list. The id, the status and
    // the pickup code do not survive the trip through the stored form.
    EXPECT_EQ(reread.keys(), (QStringList{"cost", "date", "item"}));
    capture.reset();
}

// ---- Against the fake backend ----

class FarmerCreditCallsTest : public BackendFixture
{
};

TEST_F(FarmerCreditCallsTest, FinancingReadAndItsMergedOrders)
{
    FakeTable &stores = m_backend.table(QStringLiteral("agrovets"));
    // Stores are identified by store_id, the value that agrovet_store_id in the financing rows
    // refers to.
    stores.setKey({QStringLiteral("store_id")});
    stores.insert(obj(R"({"store_id": "s1", "name": "Amani Agro"})"));
    FakeTable &financing = m_backend.table(QStringLiteral("agrovet_input_financing"));
    financing.insert(obj(R"({"id": "f1", "order_id": "O1", "organization_id": "org", "agrovet_store_id": "s1",
                             "item_name": "Urea", "total_cost": 100, "created_at": "2026-01-01T00:00:00Z"})"));
    financing.insert(obj(R"({"id": "f2", "order_id": "O1", "organization_id": "org", "agrovet_store_id": "s1",
                             "item_name": "DAP", "total_cost": 50, "created_at": "2026-01-02T00:00:00Z"})"));
    // This row has no organisation and must be filtered out by the read; if it came through, it
    // would appear as a second order.
    financing.insert(obj(R"({"id": "f3", "organization_id": null, "total_cost": 7, "created_at": "2026-01-03T00:00:00Z"})"));
    // The relation lets the fake backend answer the embedded agrovets(name) part of the select,
    // which is where the vendor name checked below comes from.
    m_backend.relateManyToOne(QStringLiteral("agrovet_input_financing"), QStringLiteral("agrovets"),
                              QStringLiteral("agrovet_store_id"));
    const QList<QVariantMap> orders = runTask(S::farmerPolicyFinancingRecords());
    ASSERT_EQ(orders.size(), 1);
    // The read asks for the newest rows first, but the merge lists the oldest first, so Urea of 1
    // January precedes DAP. Neither row has a quantity, so each counts as 1.
    EXPECT_EQ(orders.first().value(QStringLiteral("item_name")).toString(), QStringLiteral("Urea (x1), DAP (x1)"));
    // The embedded store has to survive the merge for this to work: the conversion reads the
    // vendor's name from it.
    EXPECT_EQ(S::farmerPolicyFinancingToLedgerLog(orders.first()).value(QStringLiteral("vendor")).toString(),
              QStringLiteral("Amani Agro"));
    const auto read = FinanceTest::reads(m_backend, QStringLiteral("agrovet_input_financing")).last();
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("select")), QStringLiteral("*,agrovets(name)"));
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("organization_id")), QStringLiteral("not.is.null"));
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("order")), QStringLiteral("created_at.desc.nullslast"));
}

TEST_F(FarmerCreditCallsTest, CheckoutDisputeAndBalanceParameters)
{
    // The handlers are registered before any call is made. This one replies with a bare JSON text,
    // which the call returns as the new financing id.
    m_backend.onRpc(QStringLiteral("request_policy_scoped_credit_cart"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("fin-new")); });
    m_backend.onRpc(QStringLiteral("log_cooperative_credit_failure"), [](const QJsonObject &) { return FakeReply::empty(); });
    m_backend.onRpc(QStringLiteral("open_credit_deduction_dispute"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(314)); });
    const QList<QVariantMap> cart = {QVariantMap{{QStringLiteral("product_id"), QStringLiteral("p1")},
                                                 {QStringLiteral("quantity"), 2}}};
    EXPECT_EQ(runTask(S::requestPolicyScopedCreditCart(cart, QStringLiteral("ref-1"), QStringLiteral("ref-1"),
                                                       QStringLiteral("part-1"))),
              QStringLiteral("fin-new"));
    // The whole body is compared, so an extra or renamed parameter fails too. The cart goes out as
    // the caller gave it, without the line keys and defaults that reading adds, and the agreement
    // version is filled in by the call.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("request_policy_scoped_credit_cart")).first(),
              obj(R"({"p_partnership_id": "part-1", "p_cart_items": [{"product_id": "p1", "quantity": 2}],
                      "p_agreement_version": "coop-credit-v1", "p_idempotency_key": "ref-1", "p_order_id": "ref-1"})"));
    runTask(S::logCreditCheckoutFailure(QStringLiteral("ref-1"), QStringLiteral("limit"), QStringLiteral("Over limit"), 3,
                                        QStringLiteral("part-1")));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("log_cooperative_credit_failure")).first(),
              obj(R"({"p_partnership_id": "part-1", "p_error_code": "limit", "p_error_message": "Over limit",
                      "p_client_reference": "ref-1", "p_item_count": 3})"));
    // The backend replies with the number 314 and the caller receives it as text, so both kinds of
    // id can be handled alike.
    EXPECT_EQ(runTask(S::openDeductionDispute(QStringLiteral("line-4"), QStringLiteral("Wrong amount"))), QStringLiteral("314"));
    // No evidence was passed, yet the parameter is sent as an empty list and not left out.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("open_credit_deduction_dispute")).first(),
              obj(R"({"p_line_id": "line-4", "p_reason": "Wrong amount", "p_evidence": []})"));

    // This check has to come before the real lookup below, because it expects that no request at
    // all has gone to the table so far.
    EXPECT_TRUE(runTask(S::scopedCreditBalances(QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/cooperative_farmer_credit_limits")).isEmpty())
        << "a blank phone sends nothing";
    m_backend.table(QStringLiteral("cooperative_farmer_credit_limits"))
        .insert(obj(R"({"farmer_phone": "+254700111222", "organization_id": "org", "season": "2026",
                        "max_credit_amount": 5000, "utilized_credit_amount": 100, "is_frozen": false, "notes": "x"})"));
    const QList<QVariantMap> limits = runTask(S::scopedCreditBalances(QStringLiteral(" +254700111222 ")));
    ASSERT_EQ(limits.size(), 1);
    const auto read = FinanceTest::reads(m_backend, QStringLiteral("cooperative_farmer_credit_limits")).last();
    // The columns are named one by one, so the row's "notes" and the phone number itself are not
    // requested.
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("select")),
              QStringLiteral("organization_id,season,max_credit_amount,utilized_credit_amount,is_frozen"));
    // The blanks around the phone number are removed before it goes into the filter; otherwise the
    // equality would miss the stored row.
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("farmer_phone")), QStringLiteral("eq.+254700111222"));
}

TEST_F(FarmerCreditCallsTest, ListsOfThePartnerStoresAndSummaries)
{
    m_backend.onRpc(QStringLiteral("list_farmer_partner_agrovets"),
                    [](const QJsonObject &) { return FakeReply::json(200, FinanceTest::arr(R"([{"store_id": "s1"}])")); });
    // The reply is a valid list with a number in it, so the error checked below comes from reading
    // the element and not from a failed call.
    m_backend.onRpc(QStringLiteral("get_farmer_policy_credit_summaries"),
                    [](const QJsonObject &) { return FakeReply::json(200, FinanceTest::arr(R"([1])")); });
    EXPECT_EQ(runTask(S::listFarmerPartnerAgrovets()).size(), 1);
    EXPECT_THROW(runTask(S::farmerPolicyCreditSummaries()), StateError) << "an element that is not an object";
}

} // namespace
