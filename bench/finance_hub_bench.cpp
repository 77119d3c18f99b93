// Cooperative finance at the size of a large cooperative: 10,000 policy financing rows in
// 2,000 checkouts grouped and merged into the farmer's orders (five rows an order, oldest
// first inside each), and the finance hub's summary of 1,000 farmer settlements with the
// other queues of a busy week.
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_hub_summary.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <benchmark/benchmark.h>

namespace {

// Must stay a multiple of kOrders for every order to get the same number of rows.
constexpr int kFinancingRows = 10000;
constexpr int kOrders = 2000;
constexpr int kSettlements = 1000;

const QList<QVariantMap> &financingRows()
{
    static const QList<QVariantMap> rows = [] {
        QList<QVariantMap> out;
        const QStringList items{QStringLiteral("Urea 50kg"), QStringLiteral("CAN 50kg"), QStringLiteral("Maize seed 2kg"),
                                QStringLiteral("Foliar feed 1L"), QStringLiteral("Copper fungicide 500g")};
        const QDateTime start(QDate(2026, 3, 1), QTime(7, 0), Qt::UTC);
        for (int i = 0; i < kFinancingRows; ++i) {
            QVariantMap row;
            // Rows 7, 2007, 4007, 6007 and 8007 all belong to order 7, so the rows of one order
            // lie 2,000 apart and the merge has to gather them from the whole list.
            const int order = i % kOrders;
            row.insert(QStringLiteral("id"), QStringLiteral("%1-4a1b-4c2d-8e3f-000000000000").arg(i, 8, 16, QLatin1Char('0')));
            // Rows arrive newest first, interleaved across orders; some order ids padded.
            row.insert(QStringLiteral("order_id"), (order % 9 == 0 ? QStringLiteral(" ORD-%1 ") : QStringLiteral("ORD-%1")).arg(order));
            row.insert(QStringLiteral("organization_id"), QStringLiteral("coop-1"));
            row.insert(QStringLiteral("season"), QStringLiteral("2026"));
            // The cycles of item, product and quantity all divide 2,000, so the five rows of an
            // order agree in everything but id and created_at.
            row.insert(QStringLiteral("item_name"), items[i % items.size()]);
            row.insert(QStringLiteral("product_id"), QStringLiteral("p-%1").arg(i % 40));
            row.insert(QStringLiteral("category"), QStringLiteral("Fertilizer"));
            row.insert(QStringLiteral("quantity"), 1 + (i % 4) * 0.5);
            row.insert(QStringLiteral("unit_price"), 1250.5);
            // Repeats the quantity formula, so the two must change together: a remainder of 1
            // gives 1.5 units and 1875.75.
            row.insert(QStringLiteral("total_cost"), 1250.5 * (1 + (i % 4) * 0.5));
            row.insert(QStringLiteral("approval_status"), QStringLiteral("approved"));
            // Time falls as the index grows: row 0 is 10,000 minutes after the start, row 9999 one
            // minute after. Oldest first within an order is thus the reverse of the arrival order.
            row.insert(QStringLiteral("created_at"), start.addSecs(qint64(kFinancingRows - i) * 60).toString(Qt::ISODate));
            out.append(row);
        }
        return out;
    }();
    return rows;
}

void BM_MergeFinancingOrders(benchmark::State &state)
{
    const QList<QVariantMap> &rows = financingRows();
    for (auto _ : state) {
        QList<QVariantMap> orders = CooperativePolicyService::mergePolicyFinancingOrders(rows);
        benchmark::DoNotOptimize(orders);
        // Checked on every pass, so a merge that splits or loses orders is reported as an error
        // and not as a timing.
        if (orders.size() != kOrders)
            state.SkipWithError("wrong order count");
    }
    state.SetItemsProcessed(state.iterations() * kFinancingRows);
}
BENCHMARK(BM_MergeFinancingOrders)->Unit(benchmark::kMillisecond);

const FinanceHubSummary::Reads &hubReads()
{
    static const FinanceHubSummary::Reads reads = [] {
        FinanceHubSummary::Reads r;
        const QStringList statuses{QStringLiteral("provisional"), QStringLiteral("payable"), QStringLiteral("paid"),
                                   QStringLiteral("cancelled")};
        for (int i = 0; i < kSettlements; ++i) {
            QVariantMap row;
            row.insert(QStringLiteral("settlement_id"), QStringLiteral("s-%1").arg(i));
            // The four statuses take turns, 250 settlements each; the due count checked in the
            // benchmark rests on this even split.
            row.insert(QStringLiteral("status"), statuses[i % statuses.size()]);
            row.insert(QStringLiteral("net_amount"), 1000.1 + i * 0.37);
            r.settlements.append(row);
        }
        // These queue rows carry nothing but an id, so they add to the length of their lists and
        // hold no amounts.
        for (int i = 0; i < 60; ++i)
            r.contracts.append({{QStringLiteral("contract_id"), QStringLiteral("c-%1").arg(i)}});
        for (int i = 0; i < 120; ++i)
            r.pendingCredit.append({{QStringLiteral("financing_id"), QStringLiteral("f-%1").arg(i)}});
        for (int i = 0; i < 30; ++i)
            r.disputes.append({{QStringLiteral("dispute_id"), QStringLiteral("d-%1").arg(i)}});
        // 27 of the 80 batches are drafts (0, 3, up to 78) and 53 are approved.
        for (int i = 0; i < 80; ++i)
            r.remittanceBatches.append({{QStringLiteral("status"), i % 3 == 0 ? QStringLiteral("draft") : QStringLiteral("approved")}});
        for (int i = 0; i < 12; ++i)
            r.shortfalls.append({{QStringLiteral("shortfall_id"), QStringLiteral("g-%1").arg(i)}});
        for (int i = 0; i < 40; ++i)
            r.adjustments.append({{QStringLiteral("adjustment_id"), QStringLiteral("a-%1").arg(i)}});
        // Policy counts and partnerships are nested maps, unlike the row lists above, and must
        // keep these keys to be found.
        r.snapshot = QVariantMap{{QStringLiteral("counts"), QVariantMap{{QStringLiteral("draft"), 2}, {QStringLiteral("pending_review"), 1}}},
                                 {QStringLiteral("has_active_policy"), true},
                                 {QStringLiteral("partnerships"), QVariantMap{{QStringLiteral("approved"), 14}}}};
        return r;
    }();
    return reads;
}

void BM_HubSummaryOfSettlements(benchmark::State &state)
{
    const FinanceHubSummary::Reads &reads = hubReads();
    for (auto _ : state) {
        FinanceHubSummary summary = FinanceHubSummary::fromReads(reads);
        benchmark::DoNotOptimize(summary);
        // Half of the settlements is 500, meaning two of the four statuses count as due. Changing
        // the status list or the number of settlements changes this expectation too.
        if (summary.settlementsDueCount != kSettlements / 2)
            state.SkipWithError("wrong due count");
    }
    // Only settlements count as items; the 342 rows in the other queues are part of the time but
    // not of the throughput.
    state.SetItemsProcessed(state.iterations() * kSettlements);
}
BENCHMARK(BM_HubSummaryOfSettlements)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
