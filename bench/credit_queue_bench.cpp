// The operator's credit queue at 5,000 entries: grouping the financing table's rows per
// order (the fallback when the summary procedure is refused), and the queue screen's
// filter with a search over every entry.
#include "screens/credit/credit_queue_rules.h"
#include "services/credit/agrovet_credit_queue.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// 5,000 rows of 2,500 orders (two lines each), newest first.
QList<QVariantMap> creditBenchTableRows(int count)
{
    static const char *statuses[] = {"pending_approval", "approved", "disbursed", "rejected"};
    QList<QVariantMap> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int order = i / 2;
        rows.append({{QStringLiteral("id"), QStringLiteral("fin-%1").arg(i)},
                     {QStringLiteral("order_id"), QStringLiteral("order-%1").arg(order)},
                     {QStringLiteral("farmer_phone"), QStringLiteral("+2547%1").arg(10000000 + order)},
                     {QStringLiteral("farmer_name"), QStringLiteral("Farmer %1").arg(order)},
                     {QStringLiteral("item_name"), QStringLiteral("Input %1").arg(i % 97)},
                     {QStringLiteral("quantity"), 1 + i % 5},
                     {QStringLiteral("unit_price"), 350.5 + i % 40},
                     {QStringLiteral("total_cost"), (1 + i % 5) * (350.5 + i % 40)},
                     {QStringLiteral("approval_status"), QString::fromLatin1(statuses[order % 4])},
                     {QStringLiteral("created_at"), QStringLiteral("2026-03-01T08:00:00Z")}});
    }
    return rows;
}

void BM_GroupFallbackRows5000(benchmark::State &state)
{
    const QList<QVariantMap> rows = creditBenchTableRows(5000);
    for (auto _ : state) {
        QList<QVariantMap> queue = AgrovetCreditQueue::fromTableRows(rows);
        benchmark::DoNotOptimize(queue);
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_GroupFallbackRows5000)->Unit(benchmark::kMillisecond);

void BM_FilterQueue5000(benchmark::State &state)
{
    QList<QVariantMap> queue;
    for (int i = 0; queue.size() < 5000; ++i)
        queue.append(AgrovetCreditQueue::fromTableRows(creditBenchTableRows(5000)));
    queue = queue.mid(0, 5000);
    for (auto _ : state) {
        // The counts over the whole queue and the filtered rows, as one rebuild does.
        auto entries = CreditQueueRules::filterEntries(queue);
        auto rows = CreditQueueRules::filteredRows(queue, QStringLiteral("Pending"), QStringLiteral("farmer 12"));
        benchmark::DoNotOptimize(entries);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * queue.size());
}
BENCHMARK(BM_FilterQueue5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
