// The operations monitor's in-transit dispatches at the size of a busy facility: 1,000
// dispatches with 10,000 lines (6,000 batch lines, 4,000 lot lines over 1,500 lots) read
// from the loopback fake backend and enriched with their counts and lot codes. The
// request count is checked on every run: it stays five whatever the size.
#include "platform/backend/backend_init.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kEnrichDispatches = 1000;
constexpr int kEnrichBatchLines = 6000;
constexpr int kEnrichLotLines = 4000;
// Fewer lots than the lot lines refer to, so that some lookups find no row.
constexpr int kEnrichLots = 1500;

// Used for both the dispatch rows and their lines, so the keys match: 7 gives
// 9a0c00000007-dispatch.
QString enrichDispatchId(int i) { return QStringLiteral("9a0c%1-dispatch").arg(i, 8, 10, QLatin1Char('0')); }
QString enrichLotId(int i) { return QStringLiteral("lot-%1").arg(i, 6, 10, QLatin1Char('0')); }

FakeBackend &enrichBackend()
{
    // Started and filled on the first call, then shared. The object is not deleted, so no
    // destructor runs at exit, when the application object in main is already gone.
    static FakeBackend *backend = [] {
        auto *fake = new FakeBackend;
        fake->start();
        // The same id is written as origin_facility_id on every dispatch below; the two must stay
        // equal for the dispatches to belong to the session's facility.
        fake->onRpc(QStringLiteral("trace_current_primary_facility_id"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("FAC-BENCH")); });
        FakeTable &dispatches = fake->table(QStringLiteral("coop_dispatches"));
        for (int i = 0; i < kEnrichDispatches; ++i) {
            QJsonObject row;
            row.insert(QStringLiteral("dispatch_id"), enrichDispatchId(i));
            row.insert(QStringLiteral("waybill_number"), QStringLiteral("WB-2026-%1").arg(i, 5, 10, QLatin1Char('0')));
            row.insert(QStringLiteral("destination"), QStringLiteral("Karatina Dry Mill"));
            row.insert(QStringLiteral("truck_number"), QStringLiteral("KDA %1B").arg(100 + i % 900));
            row.insert(QStringLiteral("driver_name"), QStringLiteral("Peter Mwangi"));
            row.insert(QStringLiteral("total_weight_kg"), 60.0 * (1 + i % 40));
            row.insert(QStringLiteral("total_bags"), 1 + i % 40);
            // The day runs from 01 to 28 and wraps, so the date stays valid.
            row.insert(QStringLiteral("dispatched_at"), QStringLiteral("2026-12-%1T08:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            row.insert(QStringLiteral("status"), QStringLiteral("dispatched"));
            row.insert(QStringLiteral("origin_facility_id"), QStringLiteral("FAC-BENCH"));
            dispatches.insert(row);
        }
        FakeTable &batchLines = fake->table(QStringLiteral("coop_dispatch_batch_items"));
        for (int i = 0; i < kEnrichBatchLines; ++i)
            batchLines.insert({{QStringLiteral("dispatch_id"), enrichDispatchId((i * 7) % kEnrichDispatches)},
                               {QStringLiteral("batch_id"), QStringLiteral("B-%1").arg(i)}});
        FakeTable &lotLines = fake->table(QStringLiteral("coop_dispatch_aggregate_lot_items"));
        for (int i = 0; i < kEnrichLotLines; ++i)
            lotLines.insert({{QStringLiteral("dispatch_id"), enrichDispatchId((i * 13) % kEnrichDispatches)},
                             {QStringLiteral("aggregate_lot_id"), enrichLotId(i % (kEnrichLots + 100))}});
        FakeTable &lots = fake->table(QStringLiteral("aggregate_lots"));
        for (int i = 0; i < kEnrichLots; ++i)
            lots.insert({{QStringLiteral("aggregate_lot_id"), enrichLotId(i)},
                         {QStringLiteral("lot_code"), QStringLiteral("LOT-%1").arg(i)}});
        return fake;
    }();
    return *backend;
}

void BM_ActiveDispatchEnrichment1k(benchmark::State &bench)
{
    FakeBackend &backend = enrichBackend();
    std::unique_ptr<AppState> state = AppState::createDetached();
    // The session is set by hand instead of signing in: online, authenticated and enrolled as a
    // verified aggregator.
    state->isOnline = true;
    state->isAuthenticated = true;
    state->sessionPhone = QStringLiteral("+254711000444");
    state->currentRole = UserRole::aggregator;
    const QString aggregator = UserRole(UserRole::aggregator).name();
    state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator}, {QStringLiteral("status"), QStringLiteral("verified")}});
    for (auto _ : bench) {
        // Cleared on each pass, so the check below counts the requests of one load only.
        backend.clearRequests();
        const QList<QVariantMap> rows = runTask(state->loadActiveFacilityDispatches(), 600000);
        if (rows.size() != kEnrichDispatches)
            bench.SkipWithError("dispatch count");
        // One read per dispatch would already make 1,000 requests, so five holds only while lines
        // and lots are fetched in bulk.
        if (backend.requests().size() != 5)
            bench.SkipWithError("request count is not five");
    }
    bench.counters["requests"] = double(backend.requests().size());
    // Throughput is counted in dispatches, not in their 10,000 lines.
    bench.SetItemsProcessed(bench.iterations() * kEnrichDispatches);
}

BENCHMARK(BM_ActiveDispatchEnrichment1k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Set before anything converts local times. With TZ unset, glibc checks /etc/localtime again
    // on each conversion; naming the file spares that. A zone given by the caller is kept.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    // Taken before the move empties the unique_ptr. The timer factory refers to this same clock,
    // so the registered clock must stay alive as long as the factory does.
    FakeClock *fake = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*fake));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    // The first use of the fake backend starts it and fills its tables, so that cost falls outside
    // the timed loop.
    Backend::initialize(enrichBackend().url(), enrichBackend().anonKey());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
