// The lot desk of a large organisation: 10,000 aggregate lots with 5 allocated batches each
// (50,000 batches in the application's list) in the lot card model, the stage chips
// switching the filter under the dealt card columns, and the cards scrolled and painted.
#include "screens/aggregator/lots/lot_card_delegate.h"
#include "screens/aggregator/lots/lot_card_model.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/sync_list_view.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// Lots and inputs multiply: 10,000 x 5 gives the 50,000 batches, so raising either constant also
// lengthens the setup of each benchmark.
constexpr int kBenchLots = 10000;
constexpr int kBenchInputsPerLot = 5;

// The two lists belong together: each batch_id inside a lot's inputs has a BatchItem with the same
// id and weight.
struct LotsBenchData {
    QList<QVariantMap> lots;
    QList<BatchItem> batches;
};

const LotsBenchData &lotsBenchData()
{
    // Built on the first call and then shared, so the benchmarks read the same data and a repeated
    // run does not build it again.
    static const LotsBenchData data = [] {
        LotsBenchData d;
        // Read in step with statuses below, both by i % 5, so each pair covers 2,000 lots. Lots 0
        // and 4 share available_reception and differ only in status, open against dispatched. Keep
        // the lists equally long, or the pairs drift apart.
        const QStringList states{QStringLiteral("available_reception"), QStringLiteral("processing_wip"),
                                 QStringLiteral("finished_available"), QStringLiteral("parchment_ready_for_dispatch"),
                                 QStringLiteral("available_reception")};
        const QStringList statuses{QStringLiteral("open"), QStringLiteral("open"), QStringLiteral("processed"),
                                   QStringLiteral("open"), QStringLiteral("dispatched")};
        for (int i = 0; i < kBenchLots; ++i) {
            // Padded to six digits, so lot 42 becomes lot-000042 and the ids sort as text in
            // numeric order.
            const QString lotId = QStringLiteral("lot-%1").arg(i, 6, 10, QLatin1Char('0'));
            QVariantList inputs;
            for (int j = 0; j < kBenchInputsPerLot; ++j) {
                // Lot 42 with j = 3 gives BATCH-000042-3 at 63 kg. The id goes both into the lot's
                // input and into the BatchItem, which is what lets the two be matched.
                const QString batchId = QStringLiteral("BATCH-%1-%2").arg(i, 6, 10, QLatin1Char('0')).arg(j);
                inputs.append(QVariantMap{{QStringLiteral("batch_id"), batchId},
                                          {QStringLiteral("allocated_weight_kg"), 60.0 + j},
                                          {QStringLiteral("allocated_bags"), 1}});
                BatchItem batch;
                batch.batchId = batchId;
                batch.plotName = QStringLiteral("Plot %1").arg(i % 97);
                batch.commodity = QStringLiteral("Coffee");
                batch.grade = QStringLiteral("GC_STANDARD");
                batch.weight = 60.0 + j;
                batch.bags = 1;
                batch.batchStatus = QStringLiteral("allocated");
                d.batches.append(batch);
            }
            // The five inputs add up to 60 + 61 + 62 + 63 + 64 = 310 kg against a target of 1,000
            // kg. auto_created alternates, and as 2 and 5 have no common factor, each state occurs
            // with both values.
            d.lots.append(QVariantMap{{QStringLiteral("aggregate_lot_id"), lotId},
                                      {QStringLiteral("lot_code"), QStringLiteral("AGG-KER-%1").arg(i, 6, 10, QLatin1Char('0'))},
                                      {QStringLiteral("commodity"), QStringLiteral("Coffee")},
                                      {QStringLiteral("product_form"), QStringLiteral("green_coffee_beans")},
                                      {QStringLiteral("variety"), QStringLiteral("SL28")},
                                      {QStringLiteral("quality_grade"), QStringLiteral("GC_STANDARD")},
                                      {QStringLiteral("auto_created"), i % 2 == 0},
                                      {QStringLiteral("status"), statuses.at(i % statuses.size())},
                                      {QStringLiteral("processing_state"), states.at(i % states.size())},
                                      {QStringLiteral("target_weight_kg"), 1000.0},
                                      {QStringLiteral("aggregate_lot_inputs"), inputs}});
        }
        return d;
    }();
    return data;
}

// The cards area of the desk at 1000 px: two dealt columns.
struct LotsBenchView {
    LotCardModel model;
    LotStageFilterModel filtered;
    LotCardDelegate delegate;
    // Owned by this struct, as it has no parent widget. It works on pointers to filtered and
    // delegate, so the destructor deletes it before the members go.
    RoundRobinCardList *list;

    LotsBenchView()
    {
        model.setLots(lotsBenchData().lots, lotsBenchData().batches);
        filtered.setSourceModel(&model);
        list = new RoundRobinCardList(&filtered, &delegate);
        list->resize(1000, 800);
        list->show();
        // Lays the cards out before a benchmark's loop begins, so the first iteration does not pay
        // for the initial layout.
        settle();
    }
    ~LotsBenchView() { delete list; }
    void settle()
    {
        // doItemsLayout lays a view out at once instead of waiting for its delayed layout; the
        // events posted along the way are then delivered, so the cost falls inside the caller's
        // timing.
        for (SyncListView *view : list->columnViews())
            view->doItemsLayout();
        QCoreApplication::processEvents();
    }
};

void BM_LotsModelSetLots(benchmark::State &state)
{
    // Fetched before the loop, so building the 50,000 batches is not timed.
    const LotsBenchData &data = lotsBenchData();
    LotCardModel model;
    for (auto _ : state) {
        // From the second iteration on the model already holds these lots, so the time includes
        // replacing them.
        model.setLots(data.lots, data.batches);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["lots"] = model.rowCount();
}

// One iteration = one chip: all, intake, processing, ready, dispatched in turn, laid out.
void BM_LotsStageSwitch(benchmark::State &state)
{
    LotsBenchView h;
    const QStringList stages{QStringLiteral("intake"), QStringLiteral("processing"), QStringLiteral("ready"),
                             QStringLiteral("dispatched"), QStringLiteral("all")};
    int next = 0;
    for (auto _ : state) {
        // The index wraps at five, so the reported time is an average over the stages, not the
        // cost of one particular switch.
        h.filtered.setStage(stages.at(next++ % stages.size()));
        h.settle();
        benchmark::DoNotOptimize(h.filtered.rowCount());
    }
}

// One iteration = 1,000 rows (500 a column) scrolled a page at a time, each page painted.
void BM_LotsScroll1000Rows(benchmark::State &state)
{
    LotsBenchView h;
    QScrollBar *bar = h.list->verticalScrollBar();
    const int rowPitch = LotCardDelegate::kCollapsedHeight + RoundRobinCardList::kCardGapInColumn;
    // Evaluated left to right in whole numbers: with two columns and a pitch of, say, 100 px, 1000
    // / 2 * 100 is 50,000 px, or 500 rows in each column.
    const int distance = 1000 / h.list->columnCount() * rowPitch;
    for (auto _ : state) {
        // Goes on from where the last iteration stopped, and returns to the top when a full
        // distance no longer fits, since the bar would clamp at its maximum and the same page
        // would be painted again.
        const int start = bar->value() + distance > bar->maximum() ? 0 : bar->value();
        bar->setValue(start);
        // Steps by the visible height: 50,000 px at 800 px a page makes 63 steps, the last from
        // 49,600. The height must be positive for the loop to end.
        for (int moved = 0; moved < distance; moved += h.list->viewport()->height()) {
            bar->setValue(start + moved);
            // repaint draws immediately, where update would merge several requests into one later
            // paint and leave pages out of the timing.
            h.list->viewport()->repaint();
            for (SyncListView *view : h.list->columnViews())
                view->viewport()->repaint();
        }
    }
    // Reported because the distance depends on it: 500 rows a column holds only while this is 2.
    state.counters["columns"] = h.list->columnCount();
    state.counters["max_scroll_px"] = bar->maximum();
}

BENCHMARK(BM_LotsModelSetLots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotsStageSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotsScroll1000Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes Qt's own options out of argv first, leaving the rest for benchmark::Initialize; it
    // must also exist before any benchmark creates a widget.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
