// One Placemark of 10,000 vertices (a walked field boundary with altitude), read by the KML
// reader: tag scanning, the coordinate tuples, area and the edge test of the whole ring.
#include "services/imports/plot_import_service.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QString plotBenchKml(int vertices)
{
    QString coordinates;
    coordinates.reserve(vertices * 32);
    for (int i = 0; i < vertices; ++i) {
        // A wobbly circle: simple, so the edge test walks every pair.
        const double angle = 2 * M_PI * i / vertices;
        const double radius = 0.004 * (1 + 0.02 * std::sin(angle * 40));
        coordinates += QStringLiteral("%1,%2,1650 ").arg(36.82 + radius * std::cos(angle), 0, 'f', 7)
                           .arg(-1.289 + radius * std::sin(angle), 0, 'f', 7);
    }
    return QStringLiteral("<kml><Document><Placemark><name>Walked field</name><Polygon><outerBoundaryIs><LinearRing>"
                          "<coordinates>%1</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>")
        .arg(coordinates);
}

void BM_ParseKml10000Vertices(benchmark::State &state)
{
    const QString kml = plotBenchKml(10'000);
    for (auto _ : state) {
        const QList<ParsedPlotData> plots = PlotImportService::parseKml(kml);
        if (plots.size() != 1 || plots.first().points.size() != 10'000) {
            state.SkipWithError("the boundary did not read back whole");
            break;
        }
        benchmark::DoNotOptimize(plots);
    }
    state.counters["kml_kib"] = double(kml.size() * 2) / 1024;
    const QList<ParsedPlotData> once = PlotImportService::parseKml(kml);
    state.counters["points"] = once.isEmpty() ? 0 : double(once.first().points.size());
    state.counters["crossing"] = !once.isEmpty() && once.first().isSelfIntersecting;
}
BENCHMARK(BM_ParseKml10000Vertices)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
