// The export inventory of a large warehouse: 5,000 lines handed to the inventory model
// (display texts and search tokens worked out once), the status chips switched, a search
// typed keystroke by keystroke and the banner and chip counts worked out, as the
// inventory screen does them.
#include "services/exporter/exporter_inventory_model.h"
#include "services/exporter/exporter_inventory_rules.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kInventoryBenchLines = 5000;

const QList<ExporterInventoryLineRecord> &inventoryBenchLines()
{
    static const QList<ExporterInventoryLineRecord> lines = [] {
        const QStringList statuses{QStringLiteral("available"), QStringLiteral("available"), QStringLiteral("quarantined"),
                                   QStringLiteral("allocated"), QStringLiteral("reserved"), QStringLiteral("depleted")};
        const QStringList origins{QStringLiteral("Othaya Dry Mill"), QStringLiteral("Karatina Dry Mill"),
                                  QStringLiteral("Kiambu Mill"), QStringLiteral("Nyeri Marketing Warehouse")};
        const QStringList grades{QStringLiteral("AA"), QStringLiteral("AB"), QStringLiteral("PB"), QStringLiteral("C")};
        QList<ExporterInventoryLineRecord> out;
        out.reserve(kInventoryBenchLines);
        for (int i = 0; i < kInventoryBenchLines; ++i) {
            ExporterInventoryLineRecord row;
            row.insert(QStringLiteral("exporter_inventory_lot_id"), QStringLiteral("eil-%1").arg(i, 6, 10, QLatin1Char('0')));
            row.insert(QStringLiteral("inventory_status"), statuses.at(i % statuses.size()));
            row.insert(QStringLiteral("current_weight_kg"), 60.0 * (1 + i % 40) + 0.5 * (i % 2));
            row.insert(QStringLiteral("current_bag_count"), 1 + i % 40);
            row.insert(QStringLiteral("origin_facility_name"), origins.at(i % origins.size()));
            row.insert(QStringLiteral("coffee_grade"), grades.at(i % grades.size()));
            row.insert(QStringLiteral("receipt_number"), QStringLiteral("WR-2026-%1").arg(i, 5, 10, QLatin1Char('0')));
            if (i % 3)
                row.insert(QStringLiteral("source_output_lot_code"), QStringLiteral("GO-%1-%2").arg(grades.at(i % 4)).arg(i));
            out.append(row);
        }
        return out;
    }();
    return lines;
}

struct InventoryBenchModels {
    ExporterInventoryModel model;
    ExporterInventoryFilterModel filtered;
    InventoryBenchModels()
    {
        filtered.setSourceModel(&model);
        model.setLines(inventoryBenchLines());
    }
};

// One iteration = the lines arriving from a reload.
void BM_InventorySetLines(benchmark::State &state)
{
    InventoryBenchModels m;
    for (auto _ : state) {
        m.model.setLines(inventoryBenchLines());
        benchmark::DoNotOptimize(m.filtered.rowCount());
    }
    state.counters["lines"] = kInventoryBenchLines;
}

// One iteration = one chip tapped (All, Available, Quarantined, Other in turn).
void BM_InventoryStatusFilter(benchmark::State &state)
{
    InventoryBenchModels m;
    const InventoryStatusFilter filters[] = {InventoryStatusFilter::available, InventoryStatusFilter::quarantined,
                                             InventoryStatusFilter::other, InventoryStatusFilter::all};
    int next = 0;
    for (auto _ : state) {
        m.filtered.setStatusFilter(filters[next++ % 4]);
        benchmark::DoNotOptimize(m.filtered.rowCount());
    }
}

// One iteration = one keystroke: a lot code typed, then erased, under the Available chip.
void BM_InventorySearchKeystroke(benchmark::State &state)
{
    InventoryBenchModels m;
    m.filtered.setStatusFilter(InventoryStatusFilter::available);
    const QString typed = QStringLiteral("go-aa-12");
    QStringList steps;
    for (int i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    for (int i = typed.size() - 1; i >= 0; --i)
        steps << typed.left(i);
    int next = 0;
    for (auto _ : state) {
        m.filtered.setQuery(steps[next++ % steps.size()]);
        benchmark::DoNotOptimize(m.filtered.rowCount());
    }
}

// One iteration = the banner's and chips' counts and the available weight.
void BM_InventoryCounts(benchmark::State &state)
{
    for (auto _ : state) {
        const ExporterInventoryRules::Counts counts = ExporterInventoryRules::countsOf(inventoryBenchLines());
        benchmark::DoNotOptimize(counts.availableKg);
    }
}

BENCHMARK(BM_InventorySetLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryStatusFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventorySearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
