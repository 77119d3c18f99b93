// An evidence bundle of 5,000 source plots, each an eight-corner boundary written with 8
// decimals: the GeoJSON built and encoded, the PDF summary rendered (worker thread,
// awaited on the event loop) and both packed into the ZIP. Reports the sizes of the
// GeoJSON, the PDF and the ZIP.
#include "services/consignments/exporter_eudr_bundle_service.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimeZone>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kEudrBenchPlots = 5000;

// Nothing here is random, so each run works on the same plots. The keys and nesting must stay as
// the service reads them: plots and quantities inside lineage_snapshot, approved_at beside it.
DdsSnapshot eudrBenchSnapshot()
{
    QVariantList plots;
    for (int i = 0; i < kEudrBenchPlots; ++i) {
        // Plots lie on a grid of 100 columns and 50 rows, 0.01 degrees apart: plot 4999 is column
        // 99, row 49, near 37.49, -1.01. The tiny addends give the coordinates digits down to the
        // eighth decimal.
        const double lon = 36.5 + (i % 100) * 0.01 + 0.000000123;
        const double lat = -1.5 + (i / 100) * 0.01 + 0.000000456;
        QVariantList ring;
        for (int k = 0; k < 8; ++k) {
            const double angle = k * M_PI / 4;
            // The explicit QVariant keeps each lon/lat pair as one element. Appending a bare
            // QVariantList would pick the overload that joins lists, leaving 16 loose numbers
            // instead of eight corners.
            ring.append(QVariant(QVariantList{lon + 0.003 * std::cos(angle), lat + 0.003 * std::sin(angle)}));
        }
        QVariantMap plot;
        plot.insert(QStringLiteral("plot_id"), QStringLiteral("PLT-%1").arg(i, 6, 10, QLatin1Char('0')));
        // The remainder is zero for every tenth plot, so 500 of the 5,000 are pending.
        plot.insert(QStringLiteral("verification_status"),
                    i % 10 ? QStringLiteral("VERIFIED_DEFORESTATION_FREE") : QStringLiteral("PENDING_VERIFICATION"));
        plot.insert(QStringLiteral("attributed_weight_kg"), 12.5 + i % 40);
        plot.insert(QStringLiteral("risk_score"), 0.1);
        plot.insert(QStringLiteral("verified_at"), QStringLiteral("2025-05-20T09:00:00Z"));
        plot.insert(QStringLiteral("geometry"),
                    QVariantMap{{QStringLiteral("type"), QStringLiteral("Polygon")},
                                {QStringLiteral("coordinates"), QVariantList{QVariant(ring)}}});
        plots.append(plot);
    }
    QVariantMap lineage;
    lineage.insert(QStringLiteral("plots"), plots);
    lineage.insert(QStringLiteral("quantities"), QVariantMap{{QStringLiteral("attribution_balanced"), true}});
    DdsSnapshot snapshot;
    snapshot.insert(QStringLiteral("lineage_snapshot"), lineage);
    snapshot.insert(QStringLiteral("approved_at"), QStringLiteral("2025-06-03T10:00:00Z"));
    return snapshot;
}

// Fixed at 26 hours after approved_at, so the build does not depend on the wall clock.
const QDateTime kEudrBenchNow(QDate(2025, 6, 4), QTime(12, 0), QTimeZone::utc());

void BM_EudrBundleGeoJson5000(benchmark::State &state)
{
    const DdsSnapshot snapshot = eudrBenchSnapshot();
    QByteArray json;
    for (auto _ : state) {
        const EvidenceFeatureCollection collection =
            ExporterEudrBundleService::buildFromSnapshot(QStringLiteral("CN-BENCH"), true, snapshot, kEudrBenchNow);
        json = ExporterEudrBundleService::encodeGeoJson(collection);
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["geojson_mib"] = double(json.size()) / (1024.0 * 1024.0);
}

// The collection is taken by value because the coroutine frame must own it across the suspension.
// The two pointers are only borrowed, so their targets must outlive the task. The flag is set
// last: once it is true, the PDF bytes are in place.
QCoro::Task<> eudrBenchPdf(EvidenceFeatureCollection collection, QByteArray *out, bool *done)
{
    *out = co_await ExporterEudrBundleService::buildPdf(QStringLiteral("CN-BENCH"), collection);
    *done = true;
}

void BM_EudrBundleWhole5000(benchmark::State &state)
{
    const DdsSnapshot snapshot = eudrBenchSnapshot();
    ExporterEudrBundleService::Files files;
    QByteArray pdf;
    for (auto _ : state) {
        const EvidenceFeatureCollection collection =
            ExporterEudrBundleService::buildFromSnapshot(QStringLiteral("CN-BENCH"), true, snapshot, kEudrBenchNow);
        const QByteArray json = ExporterEudrBundleService::encodeGeoJson(collection);
        bool done = false;
        QCoro::Task<> task = eudrBenchPdf(collection, &pdf, &done);
        // The task started at the call above, but it can only finish when this thread handles
        // events. Blocking here without pumping them would leave the flag false for good.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        files = ExporterEudrBundleService::packFiles(QStringLiteral("CN-BENCH"), collection, json, pdf);
        benchmark::DoNotOptimize(files.zip.data());
    }
    state.counters["geojson_mib"] = double(files.geoJson.size()) / (1024.0 * 1024.0);
    state.counters["pdf_kib"] = double(pdf.size()) / 1024.0;
    state.counters["zip_kib"] = double(files.zip.size()) / 1024.0;
}

BENCHMARK(BM_EudrBundleGeoJson5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EudrBundleWhole5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must run before QGuiApplication is constructed, since Qt picks its platform plugin there. A
    // value set by the caller is kept; otherwise offscreen lets the benchmark run without a
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
