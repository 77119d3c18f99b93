// Plot boundaries from outside: KML, GeoJSON, GPX and CSV files and pasted text, and rings
// on a coarse grid for the edge test. No reader lets a failure out or gives an empty list;
// every point passes the coordinate rule and no boundary holds more points than the limit.
// A boundary is marked crossing by the rule a drawn one is closed by (every pair of edges,
// exact orientations), and only where two of its edges do touch: edges that merely touch or
// overlap without crossing (a ring that folds back on itself) are not marked. The sweep that
// tests a boundary's edges says "touching" only where two edges do touch, and on grid rings
// (where every orientation is exact) it answers as every pair does.
#include "fuzz_support.h"

#include "services/imports/plot_import_service.h"
#include "services/plots/boundary_crossing.h"
#include "services/plots/polygon_topology_service.h"

namespace {

void checkPlots(const QList<ParsedPlotData> &plots)
{
    KV_FUZZ_CHECK(!plots.isEmpty());
    for (const ParsedPlotData &plot : plots) {
        KV_FUZZ_CHECK(plot.points.size() <= PlotImportService::kMaxBoundaryPoints);
        for (const LatLng &p : plot.points)
            KV_FUZZ_CHECK(PlotImportService::acceptsPair(p.latitude, p.longitude));
        if (plot.isSelfIntersecting && plot.points.size() <= 256)
            KV_FUZZ_CHECK(BoundaryCrossing::edgesTouchByPairs(plot.points));
        if (!plot.error && plot.points.size() <= 256)
            KV_FUZZ_CHECK(plot.isSelfIntersecting == PolygonTopologyService::isSelfIntersecting(plot.points));
        KV_FUZZ_CHECK(!plot.isImportable() || (!plot.error && plot.points.size() >= 3));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzzBytes(data + 1, size - 1);
    const QString text = QString::fromUtf8(rest);
    switch (data[0] % 6) {
    case 0:
        checkPlots(PlotImportService::parseKml(text));
        break;
    case 1:
        checkPlots(PlotImportService::parseGeoJson(text));
        break;
    case 2:
        checkPlots(PlotImportService::parseGpx(text));
        break;
    case 3:
        checkPlots(PlotImportService::parseCsv(text));
        break;
    case 4:
        checkPlots({PlotImportService::parseRawText(text)});
        break;
    default: {
        // Two bytes a point on a 16 x 16 grid of eighths: exact sums and products.
        QList<LatLng> ring;
        for (qsizetype i = 0; i + 1 < rest.size() && ring.size() < 400; i += 2)
            ring.append(LatLng{double(quint8(rest.at(i)) % 16) / 8.0, double(quint8(rest.at(i + 1)) % 16) / 8.0});
        KV_FUZZ_CHECK(BoundaryCrossing::edgesTouch(ring) == BoundaryCrossing::edgesTouchByPairs(ring));
        break;
    }
    }
    return 0;
}
