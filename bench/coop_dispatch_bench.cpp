// The cooperative truck dispatch at the size of a busy collection hub: 10,000 received
// harvest batches and 2,000 dispatchable aggregate lots in the screen's cargo models, shown
// in list views with the card delegate painting. A keystroke of the search, a commodity
// chip, and a select-all with the bar's totals are each one iteration.
#include "screens/aggregator/truck_dispatch/coop_cargo_models.h"
#include "services/dispatch/coop_dispatch_rules.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <benchmark/benchmark.h>

namespace {

constexpr int kBatches = 10000;
constexpr int kLots = 2000;

// The list is built on the first call and shared after that. CargoView asks for it before a
// benchmark loop starts, so generating the data costs no measured time.
const QList<BatchItem> &benchBatches()
{
    static const QList<BatchItem> batches = [] {
        // "Coffee" and "coffee" both occur, 2,000 batches each, so the commodity filter meets two
        // spellings of one name.
        const QStringList commodities{QStringLiteral("Coffee"), QStringLiteral("Maize"), QStringLiteral("Tea"),
                                      QStringLiteral("coffee"), QStringLiteral("Wheat")};
        QList<BatchItem> out;
        out.reserve(kBatches);
        for (int i = 0; i < kBatches; ++i) {
            BatchItem b;
            b.batchId = QStringLiteral("HB-2025-%1").arg(i, 5, 10, QLatin1Char('0'));
            // Plots 4, 40 to 49 and 400 to 499 contain the fully typed search text, case aside:
            // 111 of 700 plots. Over 10,000 batches that makes 14 * 111 + 11 = 1,565 with such a
            // plot name.
            b.plotName = QStringLiteral("Kirinyaga Plot %1").arg(i % 700);
            b.commodity = commodities[i % commodities.size()];
            b.weight = 40.0 + i % 300;
            b.bags = 1 + i % 8;
            b.grade = QStringLiteral("AA");
            b.batchStatus = QStringLiteral("received_at_coop");
            out.append(b);
        }
        return out;
    }();
    return batches;
}

const QList<QVariantMap> &benchLots()
{
    static const QList<QVariantMap> lots = [] {
        QList<QVariantMap> out;
        out.reserve(kLots);
        for (int i = 0; i < kLots; ++i)
            out.append({{QStringLiteral("aggregate_lot_id"), QStringLiteral("LOT-%1").arg(i)},
                        {QStringLiteral("lot_code"), QStringLiteral("AGG-KRN-%1").arg(i, 5, 10, QLatin1Char('0'))},
                        {QStringLiteral("commodity"), i % 3 ? QStringLiteral("Coffee") : QStringLiteral("Maize")},
                        {QStringLiteral("storage_location"), QStringLiteral("Store %1").arg(i % 12)},
                        {QStringLiteral("available_weight_kg"), 300.0 + i % 500},
                        {QStringLiteral("available_bags"), 5 + i % 10}});
        return out;
    }();
    return lots;
}

// The two lists as the screen shows them.
struct CargoView {
    // The order of these members matters: the models are given pointers to the two sets, and the
    // views point to the models and the delegate without owning them. Members are destroyed in
    // reverse order, so the views go first and the sets last.
    QSet<QString> selectedBatches;
    QSet<QString> selectedLots;
    CoopBatchListModel batches{&selectedBatches};
    CoopLotListModel lots{&selectedLots};
    CoopCargoDelegate delegate;
    QListView batchView;
    QListView lotView;

    CargoView()
    {
        batches.setBatches(CoopDispatch::receivedBatches(benchBatches()));
        lots.setLots(benchLots());
        for (auto [view, model] : {std::pair<QListView *, QAbstractItemModel *>{&batchView, &batches},
                                   std::pair<QListView *, QAbstractItemModel *>{&lotView, &lots}}) {
            view->setModel(model);
            view->setItemDelegate(&delegate);
            // Lets the view measure one card and use that size for every row, which is right only
            // while all cards are equally large.
            view->setUniformItemSizes(true);
            view->resize(1000, 800);
            view->show();
        }
        // Handles the pending show and layout events now, so that the first iteration does not pay
        // for them.
        QApplication::processEvents();
    }
    void paint()
    {
        // repaint() paints before it returns, whereas update() would only queue the work for the
        // event loop. It does nothing on a hidden widget, hence the show() in the constructor.
        batchView.viewport()->repaint();
        lotView.viewport()->repaint();
    }
};

// One keystroke at a time of "kirinyaga plot 4", in both lists, with the repaint.
void BM_SearchKeystroke(benchmark::State &state)
{
    CargoView view;
    const QString typed = QStringLiteral("kirinyaga plot 4");
    int at = 0;
    for (auto _ : state) {
        // Runs 1, 2 and so on to 16, then 16 % 16 + 1 = 1 again, so the text is never empty.
        at = at % typed.size() + 1;
        const QString text = typed.left(at);
        view.batches.setFilter(text, QStringLiteral("All"));
        // The lots get at most three letters: "k", "ki", then "kir" for the remaining keystrokes.
        // No lot value contains "ki", even with case ignored.
        view.lots.setSearch(text.left(3));
        view.paint();
        benchmark::DoNotOptimize(view.batches.rowCount());
    }
    state.counters["batches"] = kBatches;
    state.counters["lots"] = kLots;
}

// A commodity chip on the whole list.
void BM_CommodityChip(benchmark::State &state)
{
    CargoView view;
    const QStringList chips{QStringLiteral("Coffee"), QStringLiteral("Maize"), QStringLiteral("All")};
    int i = 0;
    for (auto _ : state) {
        view.batches.setFilter(QString(), chips[i++ % chips.size()]);
        view.paint();
        benchmark::DoNotOptimize(view.batches.rowCount());
    }
}

// Select All of every batch and lot, then the bar's totals and counts over the selection.
void BM_SelectAllAndTotals(benchmark::State &state)
{
    CargoView view;
    for (auto _ : state) {
        // These are the sets the models point to. Emptying them makes each iteration insert every
        // id again.
        view.selectedBatches.clear();
        view.selectedLots.clear();
        const QList<BatchItem> visible = view.batches.visibleBatches();
        QList<CoopDispatch::LoadedBatch> loaded;
        loaded.reserve(visible.size());
        for (const BatchItem &b : visible) {
            view.selectedBatches.insert(b.batchId);
            loaded.append({b, CoopDispatch::initialWeightText(b), CoopDispatch::initialBagsText(b)});
        }
        for (const QVariantMap &lot : view.lots.visibleLots())
            view.selectedLots.insert(lot.value(QStringLiteral("aggregate_lot_id")).toString());
        // The sets were filled directly, past the models, so the models are told afterwards, once
        // per list rather than once per row.
        view.batches.refreshSelection();
        view.lots.refreshSelection();
        const CoopDispatch::CargoTotals totals = CoopDispatch::cargoTotals(loaded, view.lots.visibleLots());
        const bool isShort = CoopDispatch::isShortLoad(loaded);
        view.paint();
        benchmark::DoNotOptimize(totals);
        benchmark::DoNotOptimize(isShort);
    }
}

BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommodityChip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllAndTotals)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The QApplication constructor loads the platform plugin, so the default has to be in place
    // before it. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
