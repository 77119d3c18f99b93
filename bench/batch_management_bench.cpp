// The batch list of a busy collection hub: 10,000 harvest batches over four months in the
// batch management models, searched keystroke by keystroke in the workstation's list and
// in the phone's day-grouped list, switched between status filters, grouped by day and
// scrolled with the card delegate painting.
#include "screens/aggregator/home/batch_card_delegate.h"
#include "screens/aggregator/home/batch_list_model.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr int kBenchBatches = 10000;
const QDate kBenchToday(2026, 3, 12);

const QList<BatchItem> &benchBatches()
{
    static const QList<BatchItem> batches = [] {
        QList<BatchItem> out;
        out.reserve(kBenchBatches);
        const QStringList statuses{QStringLiteral("received_at_coop"), QStringLiteral("allocated"), QStringLiteral("dispatched"),
                                   QStringLiteral("held"), QStringLiteral("received_destination"), QStringLiteral("rejected")};
        const QStringList varieties{QStringLiteral("SL28"), QStringLiteral("SL34"), QStringLiteral("Ruiru 11"), QStringLiteral("Batian")};
        const QDateTime start(kBenchToday.addDays(-120), QTime(6, 0));
        for (int i = 0; i < kBenchBatches; ++i) {
            BatchItem b;
            b.batchId = QStringLiteral("HB-2026-%1").arg(i, 6, 10, QLatin1Char('0'));
            b.plotName = QStringLiteral("Plot %1 Ridge").arg(i % 211);
            b.commodity = QStringLiteral("Coffee");
            b.variety = varieties[i % varieties.size()];
            b.weight = 40.0 + i % 160;
            b.bags = 1 + i % 4;
            b.grade = QStringLiteral("AB");
            b.moisture = 10.5 + (i % 30) / 10.0;
            // About 83 deliveries a day, spread over the day, in no particular order.
            b.timestamp = start.addSecs(qint64((i * 7919) % kBenchBatches) * 120 * 86400 / kBenchBatches);
            if (i % 7 != 0)
                b.batchStatus = statuses[i % statuses.size()];
            else
                b.isSealed = i % 2 == 0;
            if (i % 3 == 0)
                b.aggregateLotId = QStringLiteral("lot-%1").arg(i / 30, 4, 10, QLatin1Char('0'));
            out.append(b);
        }
        return out;
    }();
    return batches;
}

// One list as the screen shows it: the models, the card delegate and a shown view, either
// the workstation's filtered list or the phone's day-grouped one.
struct BatchBenchView {
    BatchListModel model;
    BatchFilterModel filtered{&model};
    BatchDayGroupModel days{&filtered, [] { return kBenchToday; }};
    BatchCardDelegate delegate;
    QListView view;

    explicit BatchBenchView(bool grouped)
    {
        model.setBatches(benchBatches());
        view.setModel(grouped ? static_cast<QAbstractItemModel *>(&days) : &filtered);
        view.setItemDelegate(&delegate);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setResizeMode(QListView::Adjust);
        view.setLayoutMode(QListView::Batched);
        view.setBatchSize(100);
        view.resize(grouped ? 700 : 550, 800);
        view.show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The batched layout goes on in the event loop until every card is placed.
    void completeLayout()
    {
        int stable = 0;
        int last = -1;
        while (stable < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            const int now = view.verticalScrollBar()->maximum();
            stable = now == last ? stable + 1 : 0;
            last = now;
        }
    }
};

// "ridge 1" typed and then erased again, one keystroke per iteration.
QStringList benchKeystrokes()
{
    const QString typed = QStringLiteral("ridge 1");
    QStringList steps;
    for (int i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    for (int i = typed.size() - 1; i >= 0; --i)
        steps << typed.left(i);
    return steps;
}

void BM_SetBatches(benchmark::State &state)
{
    for (auto _ : state) {
        BatchListModel model;
        model.setBatches(benchBatches());
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["batches"] = kBenchBatches;
}

// An AppState notification with the same batches: nothing moves.
void BM_SameBatchesAgain(benchmark::State &state)
{
    BatchBenchView v(false);
    for (auto _ : state) {
        v.model.setBatches(benchBatches());
        BatchBenchView::settle();
    }
}

void runKeystrokes(benchmark::State &state, bool grouped)
{
    BatchBenchView v(grouped);
    const QStringList steps = benchKeystrokes();
    int next = 0;
    for (auto _ : state) {
        v.filtered.setQuery(steps[next++ % steps.size()]);
        BatchBenchView::settle();
        benchmark::DoNotOptimize(v.filtered.rowCount());
    }
    state.counters["shown_at_end"] = v.filtered.rowCount();
}

void BM_SearchKeystrokeWorkstation(benchmark::State &state)
{
    runKeystrokes(state, false);
}

void BM_SearchKeystrokePhoneGrouped(benchmark::State &state)
{
    runKeystrokes(state, true);
}

void BM_StatusFilter(benchmark::State &state)
{
    BatchBenchView v(true);
    const QList<BatchFilter> filters = BatchViews::filters();
    int next = 0;
    for (auto _ : state) {
        v.filtered.setFilter(filters[next++ % filters.size()]);
        BatchBenchView::settle();
        benchmark::DoNotOptimize(v.days.rowCount());
    }
}

// The day headings of all 10,000 batches worked out again (as after a filter change).
void BM_GroupByDay(benchmark::State &state)
{
    BatchListModel model;
    model.setBatches(benchBatches());
    BatchFilterModel filtered(&model);
    for (auto _ : state) {
        BatchDayGroupModel days(&filtered, [] { return kBenchToday; });
        benchmark::DoNotOptimize(days.rowCount());
    }
    BatchDayGroupModel days(&filtered, [] { return kBenchToday; });
    state.counters["headings"] = double(days.headings().size());
}

// One page down per iteration (back to the top at the end), painted.
void BM_ScrollPage(benchmark::State &state)
{
    BatchBenchView v(true);
    v.completeLayout();
    QScrollBar *bar = v.view.verticalScrollBar();
    for (auto _ : state) {
        int value = bar->value() + v.view.viewport()->height();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        v.view.viewport()->repaint();
    }
    state.counters["rows"] = v.days.rowCount();
    state.counters["max_scroll_px"] = bar->maximum();
}

BENCHMARK(BM_SetBatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameBatchesAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeWorkstation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokePhoneGrouped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
