// The floor of a busy wet mill: 500 lots in work, each with its stage progress read from
// the loopback fake backend, loaded by AppState::loadProcessingLots (one table read, then
// the progress calls, a few at a time).
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Seeds the backend, is the count each load is checked against and is the factor in the items
// figure, so these three stay in step through this one constant.
constexpr int kLotsInWork = 500;
const QString kBenchFacility = QStringLiteral("FAC-WET-BENCH");

// Points at the clock that main hands to PlatformRegistry and does not own it. It must be set
// before lotsBackend() is first called, because the backend's time source reads through it.
FakeClock *g_lotsClock = nullptr;

// The first call starts the backend and fills its table; later calls return the same instance. It
// is never deleted, so its address stays valid until the process ends.
FakeBackend &lotsBackend()
{
    static FakeBackend *b = [] {
        auto *fake = new FakeBackend;
        fake->start();
        // The backend takes seconds while the clock counts milliseconds, hence the division. The
        // pointer is read at each call, so the backend follows the fake clock if it moves.
        fake->setNow([] { return g_lotsClock->msecsSinceEpoch() / 1000; });
        for (int i = 0; i < kLotsInWork; ++i) {
            // Lot 61 becomes L-61 with the code WM-00061 and the creation time 08:01. The minute
            // is i % 60, so lot 1 has the same time and creation times are not unique.
            fake->table(QStringLiteral("aggregate_lots"))
                .insert(QJsonObject{{"aggregate_lot_id", QStringLiteral("L-%1").arg(i)},
                                    {"lot_code", QStringLiteral("WM-%1").arg(i, 5, 10, QLatin1Char('0'))},
                                    {"facility_id", kBenchFacility},
                                    {"processing_state", "processing_wip"},
                                    {"product_form", "wet_parchment"},
                                    {"created_at", QStringLiteral("2026-03-01T08:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))}});
        }
        // Only the lot code depends on the request; the weights, next stage and two history
        // entries are fixed, so the replies for all 500 lots carry the same amount of work.
        fake->onRpc(QStringLiteral("get_primary_processing_lot_progress"), [](const QJsonObject &p) {
            return FakeReply::json(
                200, QJsonObject{{"lot_code", p.value("p_lot")},
                                 {"accepted_input_weight_kg", 1200.5},
                                 {"next_stage", "drying"},
                                 {"history", QJsonArray{QJsonObject{{"stage", "pulping"}, {"output_weight_kg", 1100}},
                                                        QJsonObject{{"stage", "washing"}, {"output_weight_kg", 1050}}}}});
        });
        return fake;
    }();
    return *b;
}

void BM_LoadProcessingLots500(benchmark::State &bench)
{
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->isOnline = true;
    state->isAuthenticated = true;
    state->currentRole = UserRole::aggregator;
    const QString aggregator = UserRole(UserRole::aggregator).name();
    state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                 {QStringLiteral("status"), QStringLiteral("verified")}});
    state->hooks.loadUserEnrollments = nullptr;
    // Must equal the facility_id of the seeded rows, or a load for this facility would not find
    // them.
    state->activePrimaryFacilityId = kBenchFacility;
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    for (auto _ : bench) {
        const QList<QVariantMap> lots = runTask(state->loadProcessingLots(), 600000);
        // The size is compared first, so constLast() is reached only on a list of 500 lots and
        // never on an empty one. Only the last lot is examined for its progress.
        if (lots.size() != kLotsInWork || !lots.constLast().contains(QStringLiteral("processing_progress")))
            bench.SkipWithError("the floor did not load with its progress");
    }
    // Turns the result into lots per second: three iterations count as 1,500 items.
    bench.SetItemsProcessed(bench.iterations() * kLotsInWork);
}

BENCHMARK(BM_LoadProcessingLots500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // A TZ already in the environment is kept. Setting it before the application object starts
    // spares glibc from checking the zone file again on local-time conversions.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    // The raw pointer is taken before the move below empties the unique_ptr; the clock object
    // itself stays where it is, so the timer factory can still refer to it.
    g_lotsClock = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*g_lotsClock));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    // The first call to lotsBackend() happens here, so seeding the 500 rows falls outside the
    // measured loop.
    Backend::initialize(lotsBackend().url(), lotsBackend().anonKey());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
