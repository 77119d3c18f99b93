/*
 * Runs the plot import readers over files, pasted text and generated rings, and compares the plots
 * they return with the expected names, points, areas, errors and flags. Bad content comes back as
 * a plot that carries an error, while a file over the size limit, bytes that are not text and a
 * cancelled read come out as exceptions, so both kinds of check appear. The shape tests hold the
 * importer's edge test to the answers of the topology service. A PlotImportProgress is shared by
 * caller and reader: the reader moves its counters, the caller sets its cancelled flag.
 */
#include "services/imports/plot_import_service.h"
#include "services/plots/polygon_topology_service.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <future>

namespace {

// The path is built from the location of this source file, so the corpus is found whatever the
// working directory is, as long as the source tree is still where it was compiled.
QString plotFile(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("plot_files/") + name);
}

// The QFile is closed and flushed by its destructor on return, so the content is on disk before
// the caller opens the path. The folder must outlive each use of the path, since QTemporaryDir
// removes its files when it goes.
QString writtenPlotFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Rows are matched to plots by position, so they must stand in the order in which the reader
// returns the plots.
struct ExpectedPlot
{
    const char *name;
    int points;
    double area; // negative: not checked
    const char *error; // "" for none
    bool importable;
};

} // namespace

TEST(PlotImportFiles, ReadsTheCorpus)
{
    struct Case
    {
        const char *file;
        QList<ExpectedPlot> plots;
    };
    const QString tooFew2 = QStringLiteral("Polygon requires at least 3 distinct coordinate points (Found 2).");
    // An unnamed shape is numbered by its place among all shapes, not among the unnamed ones: in
    // farm.kml the second and fourth have no name and become #2 and #4. A shape with too few
    // points stays in the list with its error, so the numbers after it do not shift.
    const Case cases[] = {
        {"farm.kml",
         {{"North Block", 4, 1.24, "", true},
          {"Imported Plot #2", 2, 0, "Polygon requires at least 3 distinct coordinate points (Found 2).", false},
          {"Bow", 4, -1, "", true},
          {"Imported Plot #4", 3, -1, "", true}}},
        {"fields.geojson", {{"Lower Terrace", 4, 123.92, "", true}, {"Imported Plot #2", 4, 1.24, "", true}}},
        {"rows.csv", {{"CSV Mapped Plot", 4, 123.92, "", true}}},
        {"track.gpx", {{"GPX Mapped Plot", 4, 1.24, "", true}}},
        {"pasted.txt", {{"CSV Mapped Plot", 2, 0, "Polygon requires at least 3 distinct coordinate points (Found 2).", false}}},
    };
    for (const Case &c : cases) {
        const QList<ParsedPlotData> plots = PlotImportService::parseFileNow(plotFile(QString::fromUtf8(c.file)));
        // Has to be an ASSERT: the loop below indexes c.plots by the plots returned, and a longer
        // result would run past its end.
        ASSERT_EQ(plots.size(), c.plots.size()) << c.file;
        for (int i = 0; i < plots.size(); ++i) {
            const ExpectedPlot &want = c.plots.at(i);
            const ParsedPlotData &got = plots.at(i);
            const std::string label = std::string(c.file) + " #" + std::to_string(i);
            EXPECT_EQ(got.name, QString::fromUtf8(want.name)) << label;
            EXPECT_EQ(got.points.size(), want.points) << label;
            // Zero is checked as well, which pins the area of a two-point plot to 0; only negative
            // values skip the comparison.
            if (want.area >= 0)
                EXPECT_DOUBLE_EQ(got.areaHectares, want.area) << label;
            EXPECT_EQ(got.error.value_or(QString()), QString::fromUtf8(want.error)) << label;
            EXPECT_EQ(got.isImportable(), want.importable) << label;
        }
    }
}

TEST(PlotImportFiles, BowTieAndFlatShapesAreImportableTheBowTieFlagged)
{
    const QList<ParsedPlotData> plots = PlotImportService::parseFileNow(plotFile(QStringLiteral("farm.kml")));
    // The bow tie is the third plot of the file, so fewer than three would make the index 2 below
    // invalid.
    ASSERT_GE(plots.size(), 3);
    EXPECT_TRUE(plots[2].isSelfIntersecting);
    EXPECT_FALSE(plots[2].error.has_value());
    EXPECT_TRUE(plots[2].isImportable()) << "crossing edges only raise a warning";

    // Three points on one line: no crossing and nothing enclosed, yet importable.
    const ParsedPlotData flat = PlotImportService::parseRawText(QStringLiteral("1, 36\n1, 36.1\n1, 36.2"));
    EXPECT_FALSE(flat.error.has_value());
    EXPECT_EQ(flat.areaHectares, 0);
    EXPECT_TRUE(flat.isImportable());
}

TEST(PlotImportFiles, ChoosesTheReaderByExtensionThenContent)
{
    QTemporaryDir folder;
    const QByteArray kml = "<kml><Placemark><coordinates>36.9,0 36.901,0 36.901,0.001</coordinates></Placemark></kml>";
    const QByteArray gpx = "<gpx><trkpt lat=\"0\" lon=\"36.9\"/></gpx>";
    struct Case
    {
        const char *name;
        QByteArray content;
        const char *plotName;
        const char *error;
    };
    // A known extension wins over the content, in any letter case: GPX text in track.xml goes to
    // the KML reader and fails there, while the same text in a file without extension is
    // recognised as GPX. The single trackpoint is then read, so its error is about the number of
    // points and not about the format. Route points (rtept) do not count as points, hence the
    // error for routes.gpx.
    const Case cases[] = {
        {"FARM.KML", kml, "Imported Plot #1", ""},
        {"export.dat", kml, "Imported Plot #1", ""},
        {"track.xml", gpx, "KML Parse Error", "No valid <coordinates> tag found in KML file."},
        {"track", gpx, "GPX Mapped Plot", "Polygon requires at least 3 distinct coordinate points (Found 1)."},
        {"shape", "[1, 2]", "GeoJSON Error", "No valid Polygon features or coordinates found in GeoJSON."},
        {"empty.csv", "\n \n", "CSV Empty", "CSV file contains no text rows."},
        {"routes.gpx", "<gpx><rte><rtept lat=\"1\" lon=\"36\"/></rte></gpx>", "GPX Error",
         "No valid trackpoints (<trkpt>) or waypoints (<wpt>) found in GPX."},
        {"bad.json", "{\"type\": \"FeatureCollection\", \"features\": 3}", "GeoJSON Error",
         "Invalid GeoJSON syntax: \"features\" is not a list"},
    };
    for (const Case &c : cases) {
        const QList<ParsedPlotData> plots =
            PlotImportService::parseFileNow(writtenPlotFile(folder, QString::fromUtf8(c.name), c.content));
        ASSERT_EQ(plots.size(), 1) << c.name;
        EXPECT_EQ(plots.first().name, QString::fromUtf8(c.plotName)) << c.name;
        EXPECT_EQ(plots.first().error.value_or(QString()), QString::fromUtf8(c.error)) << c.name;
    }

    // A missing file is reported as a plot with an error, not thrown, so callers have to look at
    // the error as well as catch exceptions.
    const QList<ParsedPlotData> missing = PlotImportService::parseFileNow(folder.filePath(QStringLiteral("gone.kml")));
    EXPECT_EQ(missing.first().name, "Import Failure");
    EXPECT_EQ(missing.first().error, "File does not exist at specified path.");

    // A zipped KMZ is not text: the caller gets a failure to show.
    const QString kmz = writtenPlotFile(folder, QStringLiteral("farm.kmz"), QByteArray("PK\x03\x04\xff\xfe\x00\x81", 8));
    // The array is built with its length, 8, because it holds a zero byte at which a plain C
    // string would end. The byte 0xFF cannot occur in UTF-8.
    EXPECT_THROW(PlotImportService::parseFileNow(kmz), std::runtime_error);
}

TEST(PlotImportFiles, RefusesAFileOverTheLimitAndParsesOffTheUiThread)
{
    QTemporaryDir folder;
    QFile big(folder.filePath(QStringLiteral("huge.kml")));
    big.open(QIODevice::WriteOnly);
    // One byte past the limit is enough, and resizing sets the length without building the content
    // in memory.
    big.resize(PlotImportService::kMaxFileBytes + 1);
    big.close();
    try {
        PlotImportService::parseFileNow(big.fileName());
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("25 MiB")));
    }

    auto progress = std::make_shared<PlotImportProgress>();
    const QList<ParsedPlotData> plots = runTask(PlotImportService::parseFile(plotFile(QStringLiteral("farm.kml")), progress));
    EXPECT_EQ(plots.size(), 4);
    // Needed beside the next check, which two counters that never moved from the same value would
    // also pass.
    EXPECT_GT(progress->total.load(), 0);
    EXPECT_EQ(progress->done.load(), progress->total.load());
    // The exception is raised inside the task and has to reach the code that waits for it.
    EXPECT_THROW(runTask(PlotImportService::parseFile(big.fileName())), std::runtime_error);
}

TEST(PlotImportText, ReadsPastedPairs)
{
    struct Case
    {
        const char *text;
        // Latitude comes first here, whatever the order in the text.
        QList<LatLng> points;
        const char *error;
    };
    const char *tooFew2 = "Polygon requires at least 3 distinct coordinate points (Found 2).";
    const char *tooFew1 = "Polygon requires at least 3 distinct coordinate points (Found 1).";
    // Without letters the first number is the latitude unless it cannot be one: 120.5 is beyond
    // 90, so that pair is swapped, while 36.82, -1.289 stays as written. Letters decide both axis
    // and sign, so E 36.82, S 1.289 becomes -1.289, 36.82. The pair 0, 0 is dropped. A last point
    // equal to the first is removed only if three points remain: four rows become three, but 1,36
    // / 2,36 / 1,36 keeps all three. Decimal commas are refused, not guessed at.
    const Case cases[] = {
        {"-1.2890, 36.8200\n-1.2890 36.8300\n-1.2990;36.8300", {{-1.289, 36.82}, {-1.289, 36.83}, {-1.299, 36.83}}, ""},
        {"120.5, 35.2", {{35.2, 120.5}}, tooFew1},
        {"36.82, -1.289", {{36.82, -1.289}}, tooFew1},
        {"0, 0\n0, 36.82", {{0, 36.82}}, tooFew1},
        {"S 1.2890, E 36.8200", {{-1.289, 36.82}}, tooFew1},
        {"1.2890° S, 36.8200° E\n1.3 N 36.9 W", {{-1.289, 36.82}, {1.3, -36.9}}, tooFew2},
        {"E 36.82, S 1.289", {{-1.289, 36.82}}, tooFew1},
        {"Plot 1.0, 36.5", {{1.0, 36.5}}, tooFew1},
        {"-1.2890, 36.8200\n-1.2990, 36.8300", {{-1.289, 36.82}, {-1.299, 36.83}}, tooFew2},
        {"1,36\n2,36\n1,36", {{1, 36}, {2, 36}, {1, 36}}, ""},
        {"1,36\n2,36\n2,36.5\n1,36", {{1, 36}, {2, 36}, {2, 36.5}}, ""},
        {"1,36\n1,36", {{1, 36}, {1, 36}}, tooFew2},
        {"1,36\n1,36.01\n1.01,36.01\n1.01,36\n1,36", {{1, 36}, {1, 36.01}, {1.01, 36.01}, {1.01, 36}}, ""},
        {"-1,2890 36,8200", {}, "Could not extract valid lat/lng pairs from text. Format should be: \"Lat, Lng\" on each line."},
        {"   \n", {}, "Text area is empty. Please enter or paste coordinate pairs."},
    };
    for (const Case &c : cases) {
        const ParsedPlotData plot = PlotImportService::parseRawText(QString::fromUtf8(c.text));
        EXPECT_EQ(plot.name, "Pasted Coordinate Plot") << c.text;
        EXPECT_EQ(plot.points, c.points) << c.text;
        EXPECT_EQ(plot.error.value_or(QString()), QString::fromUtf8(c.error)) << c.text;
    }
}

TEST(PlotImportText, ReadsKmlCoordinateTuplesAndCsvHeaders)
{
    // KML puts the longitude first, so each pair is turned round, and the altitude 1500 is
    // ignored. The pieces x and 36.92 are no tuples, and 0,0 is dropped as in pasted text.
    EXPECT_EQ(PlotImportService::parseKmlCoordinateString(QStringLiteral("  36.9,-0.4,1500\n\t36.91,-0.4  x 36.92 0,0  ")),
              (QList<LatLng>{{-0.4, 36.9}, {-0.4, 36.91}}));
    // A header naming one column only is a row: the rows are read with order detection.
    const QList<ParsedPlotData> plots = PlotImportService::parseCsv(QStringLiteral("lat,value\n36.9,1\n1,36.91\n36.95,181"));
    // The last row gives no point in either order, as 181 is beyond the range of a longitude and
    // of a latitude.
    EXPECT_EQ(plots.first().points, (QList<LatLng>{{36.9, 1}, {1, 36.91}}));
}

TEST(PlotImportShapes, TheEdgeTestIsTheClosingTestAndADenseWalkedFieldPasses)
{
    // A corner that comes back onto the first edge crosses it: flagged, still importable.
    const ParsedPlotData touching = PlotImportService::buildParsedPlot(
        QStringLiteral("Folded"), {{1, 36}, {1, 36.03}, {1.01, 36.03}, {1, 36.02}, {1, 36.01}, {0.99, 36}});
    // The first edge runs along latitude 1 from 36 to 36.03, and the corner at 36.02 lies on it.
    // The boundary then follows that edge to 36.01 and leaves on its other side.
    EXPECT_TRUE(touching.isSelfIntersecting);
    EXPECT_TRUE(touching.isImportable());

    // Whatever the ring, the flag is the answer of the test a drawn boundary is closed with
    // (collinear overlaps alone do not count), found by its sweep first.
    const QList<QList<LatLng>> rings = {
        {{0, 0}, {1, 1}, {0, 1}, {1, 0}},
        {{0, 0}, {0, 1}, {1, 1}},
        {{0, 0}, {0, 2}, {2, 2}, {2, 0}},
        {{0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}},
        {{0, 0}, {0, 3}, {1, 3}, {1, 2}, {0, 2}, {0, 1}, {1, 1}, {1, 0}},
        {{1, 36}, {1, 36.03}, {1.01, 36.03}, {1, 36.02}, {1, 36.01}, {0.99, 36}},
        // Spans of a few denormals: a grid of one row.
        {{5e-324, 36}, {0, 36.01}, {5e-324, 36.02}, {0, 36.01}, {1e-323, 36}},
        {{1e-310, 1}, {0, 1}, {1e-310, 1}, {0, 1 + 1e-15}},
    };
    // No expected value is written down: the topology service is the reference, so a change to the
    // rules of one test has to be made in both.
    for (const QList<LatLng> &ring : rings)
        EXPECT_EQ(PlotImportService::crossesItself(ring), PolygonTopologyService::isSelfIntersecting(ring)) << ring.size();
    // The fixed seed gives the same rings on each run, so the round number in a failure is enough
    // to find its ring again. Unsigned arithmetic wraps by definition, which the generator relies
    // on.
    quint32 seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top bits are taken because the low bits of such a generator repeat after very few
        // steps.
        return int(seed >> 28); // 0..15: a coarse grid makes touching and collinear edges common
    };
    for (int round = 0; round < 400; ++round) {
        QList<LatLng> ring;
        // Gives rings of 4 to 9 points on a grid of 4 by 4, so repeated corners turn up too.
        const int n = 4 + round % 6;
        // The braces fix the order of the two calls, left to right, so each compiler builds the
        // same rings.
        for (int i = 0; i < n; ++i)
            ring.append({double(next() % 4), double(next() % 4)});
        ASSERT_EQ(PlotImportService::crossesItself(ring), PolygonTopologyService::isSelfIntersecting(ring)) << "round " << round;
    }

    // A field walked with a fix every third of a metre: its turns are tiny, but it is simple.
    QList<LatLng> walked;
    // A circle of radius 0.0008 degrees is about 0.005 degrees round; divided by 1,500 that is
    // some 0.37 m between points, with a turn of 0.24 degrees at each.
    const int vertices = 1'500;
    for (int i = 0; i < vertices; ++i) {
        const double angle = 2 * M_PI * i / vertices;
        walked.append({-1.289 + 0.0008 * std::sin(angle), 36.82 + 0.0008 * std::cos(angle)});
    }
    const ParsedPlotData field = PlotImportService::buildParsedPlot(QStringLiteral("Walked"), walked);
    EXPECT_FALSE(field.isSelfIntersecting);
    EXPECT_TRUE(field.isImportable());
}

// A boundary past the point limit is refused with its reason, before any geometry is
// worked out; one at the limit is read (its edge test is a sweep, not every pair).
TEST(PlotImportShapes, ABoundaryOfTooManyPointsIsRefusedWithItsReason)
{
    // The ring is left open: i stops before count, so the first point is not repeated and count is
    // the exact number of distinct corners.
    const auto circle = [](qsizetype count) {
        QList<LatLng> ring;
        for (qsizetype i = 0; i < count; ++i) {
            const double angle = 2 * M_PI * double(i) / double(count);
            ring.append({-1.289 + 0.01 * std::sin(angle), 36.82 + 0.01 * std::cos(angle)});
        }
        return ring;
    };
    const ParsedPlotData atLimit =
        PlotImportService::buildParsedPlot(QStringLiteral("Walked"), circle(PlotImportService::kMaxBoundaryPoints));
    EXPECT_TRUE(atLimit.isImportable()) << atLimit.error.value_or(QString()).toStdString();
    EXPECT_EQ(atLimit.points.size(), PlotImportService::kMaxBoundaryPoints);

    // A closed ring repeats its first point: that one is not counted.
    QList<LatLng> closed = circle(PlotImportService::kMaxBoundaryPoints);
    closed.append(closed.first());
    // 100,001 points go in here, one more than the limit, and the repeated one is taken off before
    // the count is compared.
    EXPECT_TRUE(PlotImportService::buildParsedPlot(QStringLiteral("Closed"), closed).isImportable());

    // A simple KML boundary of 150,000 points, well under the file size limit.
    QByteArray kml = "<kml><Document><Placemark><name>Estate</name><Polygon><outerBoundaryIs><LinearRing><coordinates>";
    // Seven decimals keep neighbours distinct, as they lie about 4.2e-7 degrees apart. At 24 bytes
    // a point the text comes to some 3.6 MB, so the point limit and not the file limit is what
    // refuses it.
    for (const LatLng &p : circle(150'000))
        kml += QByteArray::number(p.longitude, 'f', 7) + ',' + QByteArray::number(p.latitude, 'f', 7) + ",0 ";
    kml += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>";
    QTemporaryDir folder;
    const QList<ParsedPlotData> plots =
        PlotImportService::parseFileNow(writtenPlotFile(folder, QStringLiteral("estate.kml"), kml));
    ASSERT_EQ(plots.size(), 1);
    EXPECT_EQ(plots.first().name, QStringLiteral("Estate"));
    EXPECT_EQ(plots.first().error,
              QStringLiteral("The boundary has 150,000 points, more than the 100,000 a plot boundary may have. "
                             "Simplify it in your mapping tool and import it again."));
    // Unlike a plot with too few points, which keeps those it read, a refused boundary carries
    // none.
    EXPECT_TRUE(plots.first().points.isEmpty());
}

// A square walked with a side walked back and forth, `perSide` points a side: its edges
// touch (the fold overlaps itself on one line) but none crosses. With `crossing`, its last
// point lies below the first side, so the last but one edge crosses that side.
static QList<LatLng> walkedSquare(int perSide, bool crossing)
{
    // Each side starts on its corner and stops one step before the next, so no corner is doubled.
    // The fold adds two points, which makes 4 * perSide + 2 in all. perSide must be at least 2, or
    // the step back would leave the side.
    const double south = -1.29, west = 36.82, size = 0.01, step = size / perSide;
    QList<LatLng> ring;
    for (int i = 0; i < perSide; ++i) {
        ring.append({south, west + i * step});
        // With perSide 60 the points run 29, 30, 29, 30, 31: the stretch between 29 and 30 is
        // walked three times.
        if (i == perSide / 2) // back one fix and on again
            ring.append({{south, west + (i - 1) * step}, {south, west + i * step}});
    }
    for (int i = 0; i < perSide; ++i)
        ring.append({south + i * step, west + size});
    for (int i = 0; i < perSide; ++i)
        ring.append({south + size, west + size - i * step});
    for (int i = 0; i < perSide; ++i)
        ring.append({south + size - i * step, west});
    // With perSide 60 the edge into this point starts 0.00033 above the first side and ends 0.001
    // below it, so it cuts that side a quarter of the way along, clear of the fold and of the
    // corners.
    if (crossing)
        ring.last() = {south - size / 10, west + size / 2};
    return ring;
}

// A boundary whose edges touch is tested pair by pair only where edges meet: at the point
// limit it is answered in a moment, as the closing test of a drawn boundary answers.
TEST(PlotImportShapes, ALongBoundaryWithTouchingEdgesIsTestedQuickly)
{
    for (const bool crossing : {false, true}) {
        const QList<LatLng> small = walkedSquare(60, crossing);
        EXPECT_EQ(PlotImportService::crossesItself(small), crossing);
        EXPECT_EQ(PolygonTopologyService::isSelfIntersecting(small), crossing);
    }

    // The 1 is taken off to make room for the fold: 24,999 a side gives 99,998 points, while
    // 25,000 would give 100,002 and be refused before the edge test.
    const QList<LatLng> walked = walkedSquare(int(PlotImportService::kMaxBoundaryPoints / 4) - 1, false);
    ASSERT_LE(walked.size(), PlotImportService::kMaxBoundaryPoints);
    PlotImportProgress progress;
    // The lambda holds references, which is sound because the future is declared after both
    // objects and, coming from std::async, waits for its task when destroyed.
    std::future<ParsedPlotData> read = std::async(std::launch::async, [&walked, &progress] {
        return PlotImportService::buildParsedPlot(QStringLiteral("Walked twice"), walked, &progress);
    });
    // The launch policy above matters: a deferred task would not start until get() and could never
    // be ready here.
    const bool answered = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    progress.cancelled = true; // a test still running stops at its next check
    try {
        const ParsedPlotData plot = read.get();
        // Can still fail without an exception, if the test ended after the 30 s but before it
        // noticed the flag.
        EXPECT_TRUE(answered);
        EXPECT_FALSE(plot.isSelfIntersecting);
        EXPECT_TRUE(plot.isImportable());
    } catch (const PlotImportCancelled &) {
        ADD_FAILURE() << "the edge test of " << walked.size() << " points took more than 30 s";
    }
}

// A cancelled read leaves every reader at its next check, as PlotImportCancelled, never
// as a plot error.
TEST(PlotImportShapes, ACancelledReadStopsEveryReader)
{
    // The flag is set before a reader starts, so the first check a reader makes has to throw.
    PlotImportProgress progress;
    progress.cancelled = true;
    QString rows = QStringLiteral("lat,lng\n");
    // One arg() call fills both %1 markers, so row 0 reads -1.1000,36.1000. Starting at 1000 keeps
    // four digits throughout and each point different.
    for (int i = 0; i < 5'000; ++i)
        rows += QStringLiteral("-1.%1,36.%1\n").arg(1000 + i);
    EXPECT_THROW(PlotImportService::parseCsv(rows, &progress), PlotImportCancelled);
    EXPECT_THROW(PlotImportService::parseKml(QStringLiteral("<Placemark><coordinates>36.8,-1.2 36.9,-1.2 36.9,-1.3"
                                                            "</coordinates></Placemark>"),
                                             &progress),
                 PlotImportCancelled);
    EXPECT_THROW(PlotImportService::parseGeoJson(QStringLiteral(R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                                                                R"("geometry":{"type":"Polygon","coordinates":[[[36.8,-1.2],)"
                                                                R"([36.9,-1.2],[36.9,-1.3]]]}}]})"),
                                                 &progress),
                 PlotImportCancelled);
    QString gpx = QStringLiteral("<gpx>");
    for (int i = 0; i < 5'000; ++i)
        gpx += QStringLiteral("<trkpt lat=\"-1.%1\" lon=\"36.%1\"/>").arg(1000 + i);
    EXPECT_THROW(PlotImportService::parseGpx(gpx + QStringLiteral("</gpx>"), &progress), PlotImportCancelled);
    // Without the wish to stop, the same texts read as plots.
    progress.cancelled = false;
    // The same progress object is used again, which shows that a reader looks at the flag afresh
    // and keeps no memory of the cancelled reads. All 5,000 rows form one plot.
    EXPECT_EQ(PlotImportService::parseCsv(rows, &progress).size(), 1);
}
