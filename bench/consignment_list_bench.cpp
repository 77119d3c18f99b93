// The exporter's consignment list at 5,000 consignments: the list handed to the list
// model, the status filters switched with the grid relaid out, the counts of the overview
// worked out, the cards relaid out for a new width and one page of cards painted by the
// card delegate, as the consignment list screen does them.
#include "screens/consignments/consignment_card_delegate.h"
#include "screens/consignments/consignment_list_model.h"

#include <QtCore/QDate>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>

#include <benchmark/benchmark.h>

namespace {

constexpr int kConsignmentBenchRows = 5000;

const QList<ConsignmentRecord> &consignmentBenchRecords()
{
    static const QList<ConsignmentRecord> records = [] {
        const QStringList statuses{QStringLiteral("draft"),   QStringLiteral("ready_for_approval"),
                                   QStringLiteral("approved_for_dispatch"), QStringLiteral("shipped"),
                                   QStringLiteral("delivered"), QStringLiteral("review_returned")};
        const QStringList buyers{QStringLiteral("Nordic Roasters AB"), QStringLiteral("Kaffa Import GmbH"),
                                 QStringLiteral("Café Lumière SARL"), QStringLiteral("Osaka Specialty Coffee Trading Co.")};
        const QStringList grades{QStringLiteral("AA"), QStringLiteral("AB"), QStringLiteral("PB"), QStringLiteral("C")};
        QList<ConsignmentRecord> out;
        out.reserve(kConsignmentBenchRows);
        for (int i = 0; i < kConsignmentBenchRows; ++i) {
            ConsignmentRecord row;
            row.insert(QStringLiteral("exporter_consignment_id"), QStringLiteral("ec-%1").arg(i, 6, 10, QLatin1Char('0')));
            row.insert(QStringLiteral("consignment_number"), QStringLiteral("CN-2026-%1").arg(i, 5, 10, QLatin1Char('0')));
            if (i % 13)
                row.insert(QStringLiteral("status"), statuses.at(i % statuses.size()));
            row.insert(QStringLiteral("buyer_organization_name"), buyers.at(i % buyers.size()));
            row.insert(QStringLiteral("coffee_grade"), grades.at(i % grades.size()));
            row.insert(QStringLiteral("contracted_quantity_kg"), 1200.0 + 60.0 * (i % 300) + 0.4 * (i % 2));
            row.insert(QStringLiteral("unit_price"), 3.5 + 0.25 * (i % 8));
            row.insert(QStringLiteral("currency_code"), i % 3 ? QStringLiteral("USD") : QStringLiteral("EUR"));
            row.insert(QStringLiteral("delivery_date"), QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate));
            out.append(row);
        }
        return out;
    }();
    return records;
}

// The list as the screen shows it: the model and the card view in a scrolling page.
struct ConsignmentBenchList {
    ConsignmentListModel model;
    QScrollArea page;
    ConsignmentCardListView *cards = new ConsignmentCardListView;
    explicit ConsignmentBenchList(int width = 1152)
    {
        model.setRecords(consignmentBenchRecords());
        cards->setModel(&model);
        page.setWidget(cards);
        page.setWidgetResizable(true);
        page.resize(width + 20, 900);
        page.show();
        QCoreApplication::processEvents();
    }
};

// One iteration = a reload's list arriving (filter rows and card heights redone).
void BM_ConsignmentSetRecords(benchmark::State &state)
{
    ConsignmentBenchList list;
    for (auto _ : state) {
        list.model.setRecords(consignmentBenchRecords());
        benchmark::DoNotOptimize(list.cards->height());
    }
    state.counters["rows"] = kConsignmentBenchRows;
    state.counters["content_px"] = list.cards->height();
}

// One iteration = one pill tapped, in the pill order, the grid relaid out for the rows kept.
void BM_ConsignmentFilter(benchmark::State &state)
{
    ConsignmentBenchList list;
    const QList<ConsignmentFilter> filters = ConsignmentFilters::all();
    int next = 0;
    for (auto _ : state) {
        list.model.setFilter(filters.at(next++ % filters.size()));
        benchmark::DoNotOptimize(list.cards->height());
    }
}

// One iteration = the overview's and the pills' counts of one build.
void BM_ConsignmentCounts(benchmark::State &state)
{
    ConsignmentBenchList list;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.model.counts());
}

// One iteration = the window resized across the one- and two-column widths.
void BM_ConsignmentRelayoutWidth(benchmark::State &state)
{
    ConsignmentBenchList list;
    const int widths[] = {380, 1152, 700, 1500};
    int next = 0;
    for (auto _ : state) {
        list.page.resize(widths[next++ % 4] + 20, 900);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.cards->height());
    }
}

// One iteration = one 900 px page of cards painted, a different page each time.
void BM_ConsignmentPaintPage(benchmark::State &state)
{
    ConsignmentBenchList list;
    QImage image(list.cards->viewport()->width(), 900, QImage::Format_ARGB32_Premultiplied);
    const int pages = qMax(1, list.cards->height() / 900 - 1);
    int next = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const int top = (next++ % pages) * 900;
        list.cards->viewport()->render(&painter, QPoint(), QRegion(0, top, image.width(), 900));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["pages"] = pages;
}

BENCHMARK(BM_ConsignmentSetRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsignmentFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsignmentCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsignmentRelayoutWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsignmentPaintPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
