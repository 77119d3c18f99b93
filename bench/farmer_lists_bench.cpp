// The farmer's lists at the size of a long-serving account: 10,000 farm activities filtered
// by type chip and searched keystroke by keystroke, then grouped under their date labels;
// 5,000 harvest batches filtered and grouped by day for the sealed batches register.
#include "services/farmer/activity_ledger_rules.h"
#include "services/farmer/sealed_batch_rules.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kActivities = 10000;
constexpr int kBatches = 5000;

// One fixed local time serves both as the origin of the timestamps and as the "now" for grouping,
// so the date labels do not shift with the day of the run.
const QDateTime &benchNow()
{
    static const QDateTime now(QDate(2026, 3, 4), QTime(9, 5));
    return now;
}

const QList<ActivityEntry> &benchActivities()
{
    // Built on the first call and returned by reference afterwards. The benchmarks fetch it before
    // their loops, which keeps the construction out of the timing.
    static const QList<ActivityEntry> list = [] {
        const QStringList types{QStringLiteral("Harvest"), QStringLiteral("Irrigation"), QStringLiteral("Pruning"),
                                QStringLiteral("Pest Control"), QStringLiteral("Fertilizer"), QStringLiteral("Weeding"),
                                QStringLiteral("Input Credit")};
        QList<ActivityEntry> out;
        out.reserve(kActivities);
        for (int i = 0; i < kActivities; ++i) {
            ActivityEntry e;
            e.id = QStringLiteral("act-%1").arg(i);
            e.type = types[i % types.size()];
            e.title = e.type + QStringLiteral(" on plot ") + QString::number(i % 37);
            // The block letter cycles from A to F, so block C falls on entries 2, 8, 14 and so on,
            // 1,667 in all.
            e.details = QStringLiteral("Logged by the farmer, %1 kg, block %2").arg(20 + i % 300).arg(QChar('A' + i % 6));
            // Newest first, about three entries a day over nine years.
            e.timestamp = benchNow().addSecs(-qint64(i) * 8 * 3600);
            e.isSynced = i % 5 != 0;
            out.append(e);
        }
        return out;
    }();
    return list;
}

const QList<BatchItem> &benchBatches()
{
    static const QList<BatchItem> list = [] {
        const QStringList commodities{QStringLiteral("Coffee"), QStringLiteral("Tea"), QStringLiteral("Macadamia")};
        QList<BatchItem> out;
        out.reserve(kBatches);
        for (int i = 0; i < kBatches; ++i) {
            BatchItem b;
            // The number in the id steps back a full day per batch while the timestamp steps back
            // 13 hours, so the two drift apart and the id must not be read as the batch's time.
            b.batchId = QStringLiteral("BATCH-%1-K3Q9").arg(1772600700000LL - qint64(i) * 86400000LL);
            b.plotName = QStringLiteral("Plot %1").arg(i % 12);
            b.commodity = commodities[i % commodities.size()];
            b.weight = 30.0 + i % 400;
            b.bags = 1 + i % 8;
            b.qrCodeData = QStringLiteral("KV1:H:%1").arg(i, 64, 16, QLatin1Char('0'));
            // Thirteen-hour steps put one or two batches on a day: batch 0 is on 4 March at 09:05,
            // batches 1 and 2 on 3 March at 20:05 and 07:05.
            b.timestamp = benchNow().addSecs(-qint64(i) * 13 * 3600);
            // Every fourth batch is dispatched; the others keep the default status of BatchItem.
            if (i % 4 == 0)
                b.batchStatus = QStringLiteral("dispatched");
            out.append(b);
        }
        return out;
    }();
    return list;
}

void BM_ActivityFilterAndGroup(benchmark::State &state)
{
    const QList<ActivityEntry> &all = benchActivities();
    const QStringList chips = ActivityLedger::filters();
    int chip = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        // Each iteration takes the next chip, so the reported time is an average over the chips,
        // and rows_last depends on which chip came last.
        const QList<ActivityEntry> visible = ActivityLedger::visibleEntries(all, chips[chip % chips.size()], QString());
        const QList<ActivityLedger::Row> grouped = ActivityLedger::groupedRows(visible, benchNow());
        rows = grouped.size();
        benchmark::DoNotOptimize(rows);
        ++chip;
    }
    state.counters["rows_last"] = double(rows);
}

void BM_ActivitySearchKeystroke(benchmark::State &state)
{
    const QList<ActivityEntry> &all = benchActivities();
    // Every details text contains "block ", so on that field the first six prefixes narrow
    // nothing; only the seventh keystroke, the letter, can.
    const QString typed = QStringLiteral("block c");
    const QString chip = ActivityLedger::filters().first();
    qsizetype rows = 0;
    // An iteration covers all seven keystrokes, so divide its time by seven for the cost of one
    // edit.
    for (auto _ : state) {
        // One pass per keystroke of the query, as the ledger redraws on every edit.
        for (int n = 1; n <= typed.size(); ++n) {
            const QList<ActivityEntry> visible = ActivityLedger::visibleEntries(all, chip, typed.left(n));
            rows = ActivityLedger::groupedRows(visible, benchNow()).size();
            benchmark::DoNotOptimize(rows);
        }
    }
    state.counters["keystrokes"] = double(typed.size());
    state.counters["rows_last"] = double(rows);
}

void BM_SealedBatchesGroup(benchmark::State &state)
{
    const QList<BatchItem> &all = benchBatches();
    qsizetype groups = 0;
    for (auto _ : state) {
        // The default-constructed filter leaves commodity, status and search as the type
        // initialises them.
        const QList<SealedBatches::DayGroup> days = SealedBatches::groups(all, {});
        groups = days.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["day_groups"] = double(groups);
}

void BM_SealedBatchesFilterAndSearch(benchmark::State &state)
{
    const QList<BatchItem> &all = benchBatches();
    SealedBatches::Filter filter;
    // Every batch on plot 9 has an index of 12k + 9, which is a multiple of 3 but not of 4. All
    // 416 of them are therefore coffee and none is marked dispatched.
    filter.commodity = QStringLiteral("Coffee");
    filter.status = QStringLiteral("sealed");
    // Coffee batches stand on plots 0, 3, 6 and 9, so the finished query still finds rows.
    const QString typed = QStringLiteral("plot 9");
    qsizetype groups = 0;
    for (auto _ : state) {
        for (int n = 1; n <= typed.size(); ++n) {
            filter.search = typed.left(n);
            groups = SealedBatches::groups(all, filter).size();
            benchmark::DoNotOptimize(groups);
        }
    }
    state.counters["keystrokes"] = double(typed.size());
    state.counters["day_groups_last"] = double(groups);
}

BENCHMARK(BM_ActivityFilterAndGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivitySearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealedBatchesGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealedBatchesFilterAndSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Unlike a plain check for an unset variable, this also replaces an empty TZ. It comes first
    // because the sample times are local and are grouped by day.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
