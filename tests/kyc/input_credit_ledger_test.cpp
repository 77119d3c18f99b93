/*
 * Checks how financing rows are turned into input credit entries plus one disbursed balance, and
 * how an entry is carried to and from its stored form. The financing tests build JSON rows, pass
 * them with a fixed day to fromFinancingRows, and read the resulting entries back as QVariantMaps.
 * Rows that share an order id are expected to merge into one entry, while a row without one stands
 * alone. The last test covers fromStored and toStored, where absent values matter most. No test
 * changes shared state, so their order is free.
 */
#include "services/farmer/input_credit_ledger.h"
#include "services/models/farmer_profile.h"

#include <QtCore/QJsonArray>
#include <gtest/gtest.h>

namespace {

QJsonObject financingRow(const char *id, const char *orderId, const char *item, double qty, double cost, double repaid,
                         const char *approval, const char *organisation = nullptr)
{
    QJsonObject row;
    row.insert(QStringLiteral("id"), QString::fromUtf8(id));
    // A null orderId or organisation leaves the key out of the row, so a test can tell an absent
    // value from an empty one.
    if (orderId)
        row.insert(QStringLiteral("order_id"), QString::fromUtf8(orderId));
    row.insert(QStringLiteral("item_name"), QString::fromUtf8(item));
    row.insert(QStringLiteral("quantity"), qty);
    row.insert(QStringLiteral("total_cost"), cost);
    row.insert(QStringLiteral("amount_repaid"), repaid);
    row.insert(QStringLiteral("approval_status"), QString::fromUtf8(approval));
    // In a zone at +03:30 or further east this moment already falls on 6 March, so converting it
    // would break the check for 05/03/2026.
    row.insert(QStringLiteral("issued_at"), QStringLiteral("2026-03-05T23:30:00+03:00"));
    if (organisation)
        row.insert(QStringLiteral("organization_id"), QString::fromUtf8(organisation));
    return row;
}

// Passed in as today so that results do not depend on the day the tests run. A row without
// issued_at takes this date.
const QDate kToday(2026, 12, 15);

TEST(InputCreditLedgerTest, DisbursedOrderBalanceBecomesOutstandingCredit)
{
    // A disbursed order of 1,000 (two lines) with 400 repaid, and a pending single row of 300.
    const auto result = InputCreditLedger::fromFinancingRows(
        {financingRow("r1", "ORD-1", "DAP", 2, 600, 250, "disbursed"), financingRow("r2", "ORD-1", "Seeds", 1, 400, 150, "disbursed"),
         financingRow("r3", nullptr, "Sprayer", 1, 300, 0, "pending_approval")},
        kToday);
    ASSERT_EQ(result.entries.size(), 2);
    // The order costs 600 + 400 = 1000 and 250 + 150 = 400 is repaid, which leaves 600. The
    // pending 300 gets its own entry but adds nothing here.
    EXPECT_DOUBLE_EQ(result.disbursedOutstanding, 600);
    const QVariantMap order = result.entries.at(0).toMap();
    EXPECT_EQ(order.value(QStringLiteral("id")).toString(), QStringLiteral("ORD-1"));
    EXPECT_EQ(order.value(QStringLiteral("item")).toString(), QStringLiteral("DAP (x2), Seeds (x1)"));
    EXPECT_DOUBLE_EQ(order.value(QStringLiteral("cost")).toDouble(), 1000);
    EXPECT_DOUBLE_EQ(order.value(QStringLiteral("remaining_balance")).toDouble(), 600);
    EXPECT_EQ(order.value(QStringLiteral("cart_items")).toList().size(), 2);
    // The issue date as written, without a zone conversion.
    EXPECT_EQ(order.value(QStringLiteral("date")).toString(), QStringLiteral("05/03/2026"));
    EXPECT_EQ(order.value(QStringLiteral("vendor")).toString(), QStringLiteral("Kavendu Agrovet Services"));
    const QVariantMap single = result.entries.at(1).toMap();
    // A row without an order is known by its own id, and the order_id key is absent rather than
    // empty.
    EXPECT_EQ(single.value(QStringLiteral("request_id")).toString(), QStringLiteral("r3"));
    EXPECT_FALSE(single.contains(QStringLiteral("order_id")));
    EXPECT_EQ(single.value(QStringLiteral("approval_status")).toString(), QStringLiteral("pending_approval"));
}

TEST(InputCreditLedgerTest, PolicyScopedRowsAndOrdersAreLeftOut)
{
    // One organisation id removes the whole order: r2 carries org-9, so r1 goes with it. The
    // padded id on r3 counts as well. Only r4 stays, and its upper-case status still counts as
    // disbursed, giving 80 - 20 = 60.
    const auto result = InputCreditLedger::fromFinancingRows(
        {financingRow("r1", "ORD-1", "DAP", 1, 500, 0, "disbursed"),
         financingRow("r2", "ORD-1", "Seeds", 1, 500, 0, "disbursed", "org-9"),
         financingRow("r3", nullptr, "Hoe", 1, 100, 0, "disbursed", "  org-2 "),
         financingRow("r4", nullptr, "Lime", 1, 80, 20, "DISBURSED")},
        kToday);
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.entries.first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("r4"));
    EXPECT_DOUBLE_EQ(result.disbursedOutstanding, 60);
}

TEST(InputCreditLedgerTest, MissingValuesTakeTheirDefaults)
{
    QJsonObject bare;
    // The id is a JSON number here, and the entry must still give it as the text 17.
    bare.insert(QStringLiteral("id"), 17);
    const auto result = InputCreditLedger::fromFinancingRows({bare}, kToday);
    ASSERT_EQ(result.entries.size(), 1);
    const QVariantMap entry = result.entries.first().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), QStringLiteral("17"));
    EXPECT_EQ(entry.value(QStringLiteral("item")).toString(), QStringLiteral("Agrovet Input"));
    EXPECT_EQ(entry.value(QStringLiteral("status")).toString(), QStringLiteral("Pending"));
    EXPECT_EQ(entry.value(QStringLiteral("approval_status")).toString(), QStringLiteral("pending_approval"));
    EXPECT_EQ(entry.value(QStringLiteral("date")).toString(), QStringLiteral("15/12/2026"));
    EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("cost")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(result.disbursedOutstanding, 0);
}

TEST(InputCreditLedgerTest, StoredEntriesKeepOnlyItemCostAndDate)
{
    InputCreditLog empty;
    const QVariantMap read = InputCreditLedger::fromStored(empty);
    EXPECT_EQ(read.value(QStringLiteral("item")).toString(), QString());
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("cost")).toDouble(), 0);
    const InputCreditLog written = InputCreditLedger::toStored(
        {{QStringLiteral("item"), QStringLiteral("DAP (x2)")}, {QStringLiteral("cost"), 1200.5},
         {QStringLiteral("date"), QStringLiteral("01/02/2026")}, {QStringLiteral("vendor"), QStringLiteral("X")}});
    EXPECT_EQ(written.item, QStringLiteral("DAP (x2)"));
    EXPECT_EQ(written.cost, 1200.5);
    EXPECT_EQ(written.date, QStringLiteral("01/02/2026"));
    // A missing key is stored as no value, not as an empty string; fromStored turns such a gap
    // into empty text or a cost of 0.
    EXPECT_EQ(InputCreditLedger::toStored({}).item, std::nullopt);
}

} // namespace
