// The dispatch history at the size of a busy facility: 10,000 dispatches with 30,000
// manifest lines merged as the history loader merges them, then shown in the history's
// list model, filtered by status, searched keystroke by keystroke and scrolled, with the
// card delegate painting.
#include "screens/aggregator/dispatch_card_delegate.h"
#include "screens/aggregator/dispatch_history_model.h"
#include "services/dispatch/dispatch_history_merge.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr int kDispatches = 10000;
constexpr int kBatchLines = 15000;
constexpr int kLotLines = 10000;
constexpr int kGradeLines = 5000;

struct HistoryData {
    QList<QVariantMap> dispatches;
    DispatchHistoryMerge::HistoryLines lines;
};

// The dispatches and all three kinds of manifest line build their ids here, so the lines can be
// matched to their dispatch. Index 7 gives "6f1c00000007-dispatch".
QString benchDispatchId(int i) { return QStringLiteral("6f1c%1-dispatch").arg(i, 8, 10, QLatin1Char('0')); }

const HistoryData &historyData()
{
    static const HistoryData data = [] {
        HistoryData d;
        const QStringList statuses{QStringLiteral("dispatched"), QStringLiteral("received_destination"),
                                   QStringLiteral("disputed")};
        const QStringList destinations{QStringLiteral("Karatina Dry Mill"), QStringLiteral("Othaya Dry Mill"),
                                       QStringLiteral("Nyeri Marketing Warehouse"), QStringLiteral("Thika Export WH")};
        const QStringList drivers{QStringLiteral("Peter Mwangi"), QStringLiteral("Grace Njeri"), QStringLiteral("John Kamau"),
                                  QStringLiteral("Ann Wanjiru"), QStringLiteral("Samuel Otieno")};
        for (int i = 0; i < kDispatches; ++i) {
            QVariantMap row;
            row.insert(QStringLiteral("dispatch_id"), benchDispatchId(i));
            row.insert(QStringLiteral("waybill_number"), QStringLiteral("WB-2025-%1").arg(i, 5, 10, QLatin1Char('0')));
            row.insert(QStringLiteral("destination"), destinations[i % destinations.size()]);
            // Index 28 gives "KDC 128A", which contains the text that BM_SearchKeystroke types,
            // case aside.
            row.insert(QStringLiteral("truck_number"), QStringLiteral("KD%1 %2%3").arg(QChar('A' + i % 26)).arg(100 + i % 900).arg(QChar('A' + i % 7)));
            row.insert(QStringLiteral("driver_name"), drivers[i % drivers.size()]);
            row.insert(QStringLiteral("driver_phone"), QStringLiteral("07%1").arg(10000000 + i));
            row.insert(QStringLiteral("total_weight_kg"), 60.0 * (1 + i % 40));
            row.insert(QStringLiteral("total_bags"), 1 + i % 40);
            row.insert(QStringLiteral("dispatched_at"), QDateTime(QDate(2025, 1, 1), QTime(6, 0), Qt::UTC)
                                                            .addSecs(qint64(i) * 3600)
                                                            .toString(Qt::ISODate));
            // Every eleventh row, 910 in all, has no status key, so the merge also meets rows
            // without one.
            if (i % 11 != 0)
                row.insert(QStringLiteral("status"), statuses[i % statuses.size()]);
            row.insert(QStringLiteral("qr_token"), QStringLiteral("tok-%1").arg(i));
            d.dispatches.append(row);
        }
        for (int i = 0; i < kBatchLines; ++i)
            d.lines.batchLines.append({{QStringLiteral("dispatch_id"), benchDispatchId((i * 7) % kDispatches)},
                                       {QStringLiteral("batch_id"), QStringLiteral("BATCH-%1").arg(i)}});
        // In the same way the factor 13 gives each dispatch exactly one lot line.
        for (int i = 0; i < kLotLines; ++i) {
            const QString lot = QStringLiteral("LOT-%1").arg(i % 2000);
            d.lines.lotLines.append({{QStringLiteral("dispatch_id"), benchDispatchId((i * 13) % kDispatches)},
                                     {QStringLiteral("aggregate_lot_id"), lot}});
            // Lot numbers repeat every 2,000, a multiple of 5, so a lot is skipped on all of its
            // five lines or on none. 400 of the 2,000 lots therefore have no code in the lookup.
            if (i % 5 != 0)
                d.lines.lotCodesById.insert(lot, QStringLiteral("AGG-%1").arg(i % 2000, 5, 10, QLatin1Char('0')));
        }
        // With the factor 17 these lines land on 5,000 different dispatches, so half of the
        // dispatches have one. Over the three kinds a dispatch has two to four lines.
        for (int i = 0; i < kGradeLines; ++i) {
            const QString id = QStringLiteral("PIL-%1").arg(i);
            d.lines.gradeLines.append({{QStringLiteral("dispatch_id"), benchDispatchId((i * 17) % kDispatches)},
                                       {QStringLiteral("processed_inventory_lot_id"), id}});
            d.lines.gradeLotsById.insert(id, {{QStringLiteral("processed_inventory_lot_id"), id},
                                              {QStringLiteral("output_lot_code"), i % 3 ? QStringLiteral("GR-AA-%1").arg(i) : QString()},
                                              {QStringLiteral("produced_grade"), QStringLiteral("AA")}});
        }
        return d;
    }();
    return data;
}

const QList<DispatchRecord> &mergedHistory()
{
    static const QList<DispatchRecord> merged = DispatchHistoryMerge::mergeHistory(historyData().dispatches, historyData().lines);
    return merged;
}

// The loader hands over rows it has just read: each iteration gets its own fresh copy,
// made before the clock runs.
void BM_MergeHistory(benchmark::State &state)
{
    const HistoryData &d = historyData();
    for (auto _ : state) {
        state.PauseTiming();
        QList<QVariantMap> fresh;
        fresh.reserve(d.dispatches.size());
        for (const QVariantMap &row : d.dispatches) {
            QVariantMap own = row;
            // Copying a QVariantMap only shares its data. The detach makes the real copy here,
            // with the clock stopped; otherwise the first write to a row during the merge would
            // pay for it.
            own.detach();
            fresh.append(std::move(own));
        }
        state.ResumeTiming();
        QList<DispatchRecord> merged = DispatchHistoryMerge::mergeHistory(std::move(fresh), d.lines);
        benchmark::DoNotOptimize(merged);
        // Freeing the merged records is kept off the clock. clear() does it here because the list
        // itself goes out of scope after the clock is running again.
        state.PauseTiming();
        merged.clear();
        state.ResumeTiming();
    }
    state.counters["dispatches"] = kDispatches;
    state.counters["lines"] = kBatchLines + kLotLines + kGradeLines;
}

void BM_ModelSetRecords(benchmark::State &state)
{
    DispatchHistoryModel model;
    for (auto _ : state)
        model.setRecords(mergedHistory());
}

// The list as the screen shows it: model, filter proxy, card delegate, a shown view.
struct HistoryView {
    // The proxy takes a pointer to the model, so the model is declared first. The view comes last
    // and is destroyed before the objects it points to.
    DispatchHistoryModel model;
    DispatchHistoryFilterModel filtered{&model};
    DispatchCardDelegate delegate;
    QListView view;
    HistoryView()
    {
        model.setRecords(mergedHistory());
        view.setModel(&filtered);
        view.setItemDelegate(&delegate);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setResizeMode(QListView::Adjust);
        view.setLayoutMode(QListView::Batched);
        // Cards are laid out 200 at a time, so 10,000 rows take about 50 passes, spread over the
        // event loop.
        view.setBatchSize(200);
        view.resize(1000, 800);
        view.show();
        settleView();
    }
    void settleView()
    {
        // Handling events can post new ones, so several passes are made. Their number is fixed, so
        // an iteration does not wait for the batched layout to finish.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The batched layout goes on in the event loop until every card is placed.
    void completeLayout()
    {
        // The scroll bar's maximum grows as cards are placed, so 20 unchanged readings in a row
        // are taken as the end of the layout, and any change starts the count again. A maximum is
        // not expected to be -1, so the first reading does not count as unchanged.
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

void BM_StatusFilter(benchmark::State &state)
{
    HistoryView h;
    // Neighbouring entries differ, also where the last wraps to the first, so each iteration
    // changes the filter. The % 3 below must match the length of this array.
    const DispatchHistoryView::StatusFilter filters[] = {DispatchHistoryView::StatusFilter::dispatched,
                                                         DispatchHistoryView::StatusFilter::receivedDestination,
                                                         DispatchHistoryView::StatusFilter::all};
    int next = 0;
    for (auto _ : state) {
        h.filtered.setStatusFilter(filters[next++ % 3]);
        h.settleView();
        benchmark::DoNotOptimize(h.filtered.rowCount());
    }
}

// One iteration = one keystroke: the query grows "k", "kd", ..., then shrinks again.
void BM_SearchKeystroke(benchmark::State &state)
{
    HistoryView h;
    const QString typed = QStringLiteral("kdc 1");
    QStringList steps;
    for (int i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    // Starts one short of the full text, so that "kdc 1" is not applied twice running. Five steps
    // up and five down make ten, the last one empty.
    for (int i = typed.size() - 1; i >= 0; --i)
        steps << typed.left(i);
    int next = 0;
    for (auto _ : state) {
        h.filtered.setQueryText(steps[next++ % steps.size()]);
        h.settleView();
        benchmark::DoNotOptimize(h.filtered.rowCount());
    }
}

// One iteration = one page down (back to the top at the end), painted.
void BM_ScrollPage(benchmark::State &state)
{
    HistoryView h;
    // The maximum has to be final before the loop: while cards are still being placed it is too
    // small, and the jump to the top would come early.
    h.completeLayout();
    QScrollBar *bar = h.view.verticalScrollBar();
    for (auto _ : state) {
        // With a viewport of 800 and a maximum of 5,000, the sixth step reaches 4,800 and the
        // next, 5,600, goes back to 0.
        int value = bar->value() + h.view.viewport()->height();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        h.view.viewport()->repaint();
    }
    state.counters["max_scroll_px"] = bar->maximum();
    state.counters["rows"] = h.filtered.rowCount();
    // visualRect() answers in viewport coordinates, so this figure depends on where the loop left
    // the scroll bar.
    state.counters["last_row_bottom"] = h.view.visualRect(h.filtered.index(h.filtered.rowCount() - 1, 0)).bottom();
}

BENCHMARK(BM_MergeHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelSetRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Both defaults go in before QApplication, whose constructor loads the platform plugin; values
    // already set are kept.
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
