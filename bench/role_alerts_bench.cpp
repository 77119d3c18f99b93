// Role alerts: sorting a long list, one cache save and one cache load (decoding on the
// worker thread included) of that list. The approvals workspace: one search keystroke over
// a queue of 5,000 loaded rows, as the list's filter runs it and as the row rule alone.
#include "domain/role_alert.h"
#include "screens/admin/admin_portal_screen.h"
#include "screens/admin/review_card_model.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/alerts/role_alerts_cache.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Not owned; main sets it before the benchmarks run, and benchResult() dereferences it without a
// check.
FakeClock *g_alertsClock = nullptr;

// The generator has a fixed seed, so each call with the same count gives the same list. Each draw
// shifts those after it: adding or removing one changes the severities and times of all later
// alerts.
QList<RoleAlertItem> benchAlerts(int count)
{
    QRandomGenerator random(35);
    const QDateTime base(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    QList<RoleAlertItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        RoleAlertItem item;
        item.id = QStringLiteral("unified:EV-%1").arg(i);
        item.source = QStringLiteral("role_notification_events");
        // The fields cycle with different periods to mix the combinations. Alert 7 is an event (7
        // % 3 is 1), has category 7, no time (7 % 7 is 0), is unread and leads to tab 2 (7 % 5).
        item.kind = i % 3 == 0 ? AlertKind::action : AlertKind::event;
        item.category = AlertCategory(i % 11);
        item.severity = AlertSeverity(random.bounded(4));
        item.title = QStringLiteral("Processing step %1 completed").arg(i);
        item.body = QStringLiteral("Lot KV-%1 moved to the next stage at the Kiambu mill.").arg(i);
        // Every seventh alert, from the first on, keeps an unset time, so the sort and the cache
        // also meet alerts without one. The others fall within 30 days from 1 March.
        if (i % 7 != 0)
            item.occurredAt = base.addSecs(random.bounded(30 * 24 * 3600));
        item.isRead = i % 2 == 0;
        item.destination = i % 2 ? AlertDestination(TabDestination{i % 5})
                                 : AlertDestination(NamedRouteDestination{QStringLiteral("/aggregator/processing-hub"),
                                                                          QStringLiteral("LOT-%1").arg(i)});
        // The second entry keeps its key but holds an invalid QVariant, so saving and loading also
        // deal with a value that is absent.
        item.metadata = {{QStringLiteral("notification_event_id"), QStringLiteral("EV-%1").arg(i)},
                         {QStringLiteral("legacy_id"), QVariant()}};
        items.append(item);
    }
    return items;
}

// The items are sorted before they are saved, so BM_CacheSave does not include the sort. The scope
// set here is also the one BM_CacheLoad asks for.
RoleAlertsLoadResult benchResult(int count)
{
    RoleAlertsLoadResult result;
    result.items = sortRoleAlerts(benchAlerts(count));
    result.loadedAt = g_alertsClock->now();
    result.scope.phone = QStringLiteral("+254711000333");
    result.scope.role = UserRole::aggregator;
    result.scope.facilityId = QStringLiteral("FAC-1");
    return result;
}

void BM_SortAlerts(benchmark::State &state)
{
    // The source list is const and stays in its generated order, so each iteration sorts the same
    // unsorted input and not the previous result.
    const QList<RoleAlertItem> items = benchAlerts(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sortRoleAlerts(items));
}
BENCHMARK(BM_SortAlerts)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_CacheSave(benchmark::State &state)
{
    const RoleAlertsLoadResult result = benchResult(int(state.range(0)));
    // The preferences are the in-memory ones main installs, so the figure contains no disk writes
    // by them.
    RoleAlertsCache cache(PlatformRegistry::get<Preferences>());
    for (auto _ : state)
        runTask(cache.save(result));
}
BENCHMARK(BM_CacheSave)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_CacheLoad(benchmark::State &state)
{
    const RoleAlertsLoadResult result = benchResult(int(state.range(0)));
    RoleAlertsCache cache(PlatformRegistry::get<Preferences>());
    // One save before the loop gives every load the same content. Loading uses the scope of that
    // result, and the fake clock is not moved by this code in between.
    runTask(cache.save(result));
    for (auto _ : state) {
        std::optional<RoleAlertsLoadResult> loaded = runTask(cache.load(result.scope));
        // The optional is tested before its items are counted, so a load that returns nothing is
        // reported as an error and not dereferenced.
        if (!loaded || loaded->items.size() != result.items.size())
            state.SkipWithError("the cache did not load");
    }
}
BENCHMARK(BM_CacheLoad)->Arg(2000)->Unit(benchmark::kMillisecond);

// With 5,000 rows the phones run from +254710000000 to +254710004999, so all begin with +25471000.
// The county repeats every six rows, and 834 rows hold Nyeri. The two search texts used below
// therefore fit very different shares of the data.
QList<QVariantMap> benchFarmerRows(int count)
{
    QList<QVariantMap> rows;
    rows.reserve(count);
    const char *counties[] = {"Kiambu", "Nyeri", "Murang'a", "Kirinyaga", "Embu", "Meru"};
    for (int i = 0; i < count; ++i) {
        rows.append({{QStringLiteral("farmer_name"), QStringLiteral("Farmer %1 Wanjiru").arg(i)},
                     {QStringLiteral("user_phone"), QStringLiteral("+2547%1").arg(10000000 + i)},
                     {QStringLiteral("national_id"), QString::number(20000000 + i)},
                     {QStringLiteral("county"), QString::fromLatin1(counties[i % 6])},
                     {QStringLiteral("coop_name"), QStringLiteral("Coop %1").arg(i % 40)},
                     {QStringLiteral("kyc_status"), QStringLiteral("pending")}});
    }
    return rows;
}

// One keystroke in the search field: the queue's filter over its cards.
void BM_WorkspaceSearch(benchmark::State &state)
{
    // Rows, cards and model are prepared before the loop. The filter is declared after the model
    // it reads, so it is destroyed first.
    const QList<QVariantMap> rows = benchFarmerRows(int(state.range(0)));
    ReviewCardModel model;
    QList<ReviewCard> cards;
    for (const QVariantMap &row : rows)
        cards.append(AdminPortalScreen::cardOf(AdminPortalScreen::duvevor, row));
    model.setCards(cards);
    ReviewSearchFilter filter;
    filter.setSourceModel(&model);
    int i = 0;
    for (auto _ : state) {
        // The text alternates, starting with the phone prefix, so each iteration brings a real
        // change. Repeating one text could leave the filter with nothing to do.
        filter.setSearchText(i++ % 2 ? QStringLiteral("nyeri") : QStringLiteral("+25471000"));
        // Asking for the row count makes the filter's result part of the timed work and gives
        // DoNotOptimize a value to keep.
        benchmark::DoNotOptimize(filter.rowCount());
    }
}
BENCHMARK(BM_WorkspaceSearch)->Arg(5000)->Unit(benchmark::kMillisecond);

// The row rule alone (AdminPortalScreen::filterList).
void BM_WorkspaceFilterList(benchmark::State &state)
{
    // Works on the plain rows, with no cards or model, so comparing it with BM_WorkspaceSearch
    // shows what the model layer adds.
    const QList<QVariantMap> rows = benchFarmerRows(int(state.range(0)));
    const QStringList fields = AdminPortalScreen::searchFields(AdminPortalScreen::duvevor);
    for (auto _ : state)
        benchmark::DoNotOptimize(AdminPortalScreen::filterList(rows, fields, QStringLiteral("nyeri")));
}
BENCHMARK(BM_WorkspaceFilterList)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Done before the application object exists, and only when TZ is unset, so a zone chosen by
    // the user is kept.
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    g_alertsClock = clock.get();
    // Fixes the time at noon on 10 March, inside the 30 days the alerts are spread over, so some
    // lie before it and some after. It is also the loadedAt of each result.
    g_alertsClock->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*g_alertsClock));
    // Must be installed before the benchmarks run, since the cache benchmarks fetch it from the
    // registry when they build their cache.
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
