/*
 * Turns a boundary file or pasted text into plots: a list of points with its area, a self-crossing
 * flag and, when something is wrong, an error. parseFile runs parseFileNow on a worker thread;
 * that checks size and encoding and picks a reader by extension, then by content. The readers
 * gather points through appendAcceptedPair and finish in buildParsedPlot. Content a reader cannot
 * use comes back as a plot carrying an error, while an oversized or undecodable file and a
 * cancellation leave as exceptions. The optional progress object is shared with the caller, whose
 * cancel flag the long loops look at.
 */
#include "services/imports/plot_import_service.h"

#include "services/plots/area_calculator.h"
#include "services/plots/boundary_crossing.h"
#include "services/plots/polygon_topology_service.h"
#include "utils/number_text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// A reader's own failure: its description follows the reader's prefix.
class PlotReaderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Readers return their failures as a plot, so a caller gets one list to show. With the error set
// and no points, isImportable() is false for it.
ParsedPlotData plotFailure(const QString &title, const QString &error)
{
    ParsedPlotData plot;
    plot.name = title;
    plot.error = error;
    return plot;
}

std::optional<double> plotNumber(const QString &text)
{
    return NumberText::real(text);
}

// Latitude comes first here, so readers of longitude-first formats swap before calling. A pair
// with a missing or refused number is dropped on its own: one bad vertex shortens the ring and
// does not fail the import.
void appendAcceptedPair(QList<LatLng> &points, std::optional<double> latitude, std::optional<double> longitude)
{
    if (latitude && longitude && PlotImportService::acceptsPair(*latitude, *longitude))
        points.append(LatLng{*latitude, *longitude});
}

// Lines split at LF (a CR before it belongs to the break), blank ones dropped.
QStringList plotTextLines(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blankness is judged on the trimmed text but the line is kept untrimmed: a leading tab is
        // an empty first cell to parseCsv, and trimming it would shift the columns.
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

// The first two numbers of a line as a point: the first is the latitude when it can be one,
// otherwise the two are swapped when that reads.
std::optional<LatLng> orderedPair(double a, double b)
{
    // The bounds include their ends, and NaN fails both tests, so it never makes a point.
    const auto latitudeLike = [](double v) { return v >= -90 && v <= 90; };
    const auto longitudeLike = [](double v) { return v >= -180 && v <= 180; };
    const bool bothZero = a == 0 && b == 0;
    if (bothZero)
        return std::nullopt;
    // Tried first, so a pair that reads both ways keeps its written order: 36.8, -1.29 gives
    // latitude 36.8.
    if (latitudeLike(a) && longitudeLike(b))
        return LatLng{a, b};
    // Reached when the first number cannot be a latitude: 120.5, 14.6 becomes latitude 14.6,
    // longitude 120.5. A pair such as 100, 120 fits neither way and gives no point.
    if (latitudeLike(b) && longitudeLike(a))
        return LatLng{b, a};
    return std::nullopt;
}

// ---- KML ----

QString kmlElementText(const QString &block, const QString &tag, bool singleLine)
{
    // A plain text search for the first such element, ignoring case. The opening tag must be bare:
    // one with attributes is not found.
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = block.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    const qsizetype from = start + open.size();
    const qsizetype end = block.indexOf(close, from, Qt::CaseInsensitive);
    if (end < 0)
        return QString();
    const QString inner = block.mid(from, end - from);
    // With singleLine, an element whose content spans lines counts as absent; kmlHasElement
    // applies the same rule, and the two must stay in step.
    if (singleLine && inner.contains(QLatin1Char('\n')))
        return QString();
    return inner;
}

// Makes the same search as kmlElementText but answers whether the element is there, so that
// parseKml can tell an empty name from no name.
bool kmlHasElement(const QString &block, const QString &tag, bool singleLine)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = block.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return false;
    const qsizetype end = block.indexOf(close, start + open.size(), Qt::CaseInsensitive);
    if (end < 0)
        return false;
    return !singleLine || !block.mid(start, end - start).contains(QLatin1Char('\n'));
}

// ---- GeoJSON ----

QJsonArray geoJsonArray(const QJsonValue &value, const char *what)
{
    // The throw ends the whole GeoJSON read: parseGeoJson catches it and puts the text in its
    // error plot.
    if (!value.isArray())
        throw PlotReaderError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(what)).toStdString());
    return value.toArray();
}

// GeoJSON allows null for "properties" and "geometry", so null and absent both read as an empty
// object; an empty geometry then yields no points and the feature is skipped. Another kind of
// value is an error.
QJsonObject geoJsonObjectOrEmpty(const QJsonValue &value, const char *what)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw PlotReaderError(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(what)).toStdString());
    return value.toObject();
}

// A missing type gives a null string, which matches none of the type names the callers compare
// with, so such an object is passed over without an error.
QString geoJsonType(const QJsonObject &object)
{
    const QJsonValue type = object.value(QLatin1String("type"));
    if (type.isUndefined() || type.isNull())
        return QString();
    if (!type.isString())
        throw PlotReaderError("\"type\" is not text");
    return type.toString();
}

// Serves names and coordinates alike: a name given as a number gets a text form, and a coordinate
// written as a JSON string reaches plotNumber the same way as a number.
QString geoJsonValueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // The shortest form that reads back as the same double, so a coordinate loses nothing on its
    // way through text and a numeric name 12 shows as "12".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A JSON document holds an array or an object at its top, so the value is wrapped in an array
    // and the outer brackets are cut off again: {"a":1} is written as [{"a":1}] and comes back as
    // {"a":1}.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QList<LatLng> geoJsonPositions(const QJsonArray &positions)
{
    QList<LatLng> points;
    for (const QJsonValue &position : positions) {
        if (!position.isArray())
            continue;
        const QJsonArray pair = position.toArray();
        if (pair.size() < 2)
            continue;
        // GeoJSON positions are longitude first: [36.8, -1.29, 1600] gives latitude -1.29 and
        // longitude 36.8, and the altitude is not read.
        appendAcceptedPair(points, plotNumber(geoJsonValueText(pair.at(1))), plotNumber(geoJsonValueText(pair.at(0))));
    }
    return points;
}

// Gives one outer ring: the first ring of a Polygon, or the first ring of the first polygon of a
// MultiPolygon. Holes and further polygons are not read, and an unsupported type gives an empty
// list.
QList<LatLng> extractGeoJsonPolygonPoints(const QJsonObject &geometry)
{
    const QJsonValue coordinatesValue = geometry.value(QLatin1String("coordinates"));
    if (!coordinatesValue.isArray() || coordinatesValue.toArray().isEmpty())
        return {};
    const QJsonArray coordinates = coordinatesValue.toArray();
    const QString type = geoJsonType(geometry);
    if (type == QLatin1String("Polygon"))
        return geoJsonPositions(geoJsonArray(coordinates.first(), "ring"));
    if (type == QLatin1String("MultiPolygon")) {
        const QJsonArray polygon = geoJsonArray(coordinates.first(), "polygon");
        if (polygon.isEmpty())
            return {};
        return geoJsonPositions(geoJsonArray(polygon.first(), "ring"));
    }
    // Their coordinates are a flat list of positions, without the ring level of a polygon, and are
    // taken as the boundary in order. This applies inside a feature; parseGeoJson does not take
    // these types as the root.
    if (type == QLatin1String("LineString") || type == QLatin1String("MultiPoint"))
        return geoJsonPositions(coordinates);
    return {};
}

// Gives nothing when the geometry has no usable points, which lets the caller skip the feature
// without using up a number.
std::optional<ParsedPlotData> parseGeoJsonFeature(const QJsonObject &feature, int number, PlotImportProgress *progress)
{
    const QJsonObject properties = geoJsonObjectOrEmpty(feature.value(QLatin1String("properties")), "properties");
    const QJsonObject geometry = geoJsonObjectOrEmpty(feature.value(QLatin1String("geometry")), "geometry");
    QString name;
    // The first of these keys that is present and not null wins, so "name" goes before "title"
    // even when both are there.
    for (const char *key : {"name", "plot_name", "title"}) {
        const QJsonValue value = properties.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull()) {
            name = geoJsonValueText(value);
            break;
        }
    }
    if (name.isNull())
        name = QStringLiteral("Imported Plot #%1").arg(number);
    const QList<LatLng> points = extractGeoJsonPolygonPoints(geometry);
    if (points.isEmpty())
        return std::nullopt;
    return PlotImportService::buildParsedPlot(name, points, progress);
}

// ---- number tokens (pasted text and GPX) ----

const QRegularExpression &plainNumberToken()
{
    // The decimal form stands first in the alternation: with the order turned round, "1.29" would
    // be read as 1 and then 29. The expression is built once and shared by later calls.
    static const QRegularExpression token(QStringLiteral(R"([+-]?(?:\d+\.\d+|\d+))"));
    return token;
}

bool isHemisphereLetter(QChar c)
{
    const QChar u = c.toUpper();
    return u == QLatin1Char('N') || u == QLatin1Char('S') || u == QLatin1Char('E') || u == QLatin1Char('W');
}

bool isHemisphereFiller(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x00B0);
}

// The hemisphere letter written on its own right before (`before`) or right after a number
// token, blanks and a degree sign between: "S 1.289" or "1.289° S".
QChar hemisphereBeside(const QString &line, qsizetype start, qsizetype end, bool before)
{
    if (before) {
        qsizetype i = start - 1;
        while (i >= 0 && isHemisphereFiller(line.at(i)))
            --i;
        // The letter must stand alone. In "plots 1.2" the "s" before the number follows another
        // letter, so it is not taken for South.
        if (i >= 0 && isHemisphereLetter(line.at(i)) && (i == 0 || !line.at(i - 1).isLetter()))
            return line.at(i).toUpper();
        return QChar();
    }
    qsizetype j = end;
    while (j < line.size() && isHemisphereFiller(line.at(j)))
        ++j;
    // The same rule on the other side: the "E" of "1.2 East" is followed by a letter and does not
    // count.
    if (j < line.size() && isHemisphereLetter(line.at(j)) && (j + 1 == line.size() || !line.at(j + 1).isLetter()))
        return line.at(j).toUpper();
    return QChar();
}

// Every this many coordinates a long read looks whether it is to stop.
constexpr qsizetype kPlotCancelStride = 4096;

// The callers in this file count from 1, so the flag is first looked at on the 4096th step.
// Without a progress object this does nothing.
void checkEvery(qsizetype index, const PlotImportProgress *progress)
{
    if (progress && index % kPlotCancelStride == 0)
        PlotImportProgress::check(progress);
}

} // namespace

bool ParsedPlotData::isImportable() const
{
    // A boundary that crosses itself still passes: isSelfIntersecting is a separate flag and not
    // an error.
    return !error && points.size() >= 3;
}

// The rule for a usable point, applied to points from all readers. The exact pair 0, 0 is refused,
// while a single zero passes: 0, 36.8 is a point on the equator.
bool PlotImportService::acceptsPair(double latitude, double longitude)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return false;
    if (latitude == 0 && longitude == 0)
        return false;
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

// Cancelling works by exception, so it unwinds from any depth of the parsing. The flag is atomic,
// as the caller may set it while a worker reads it, and a null progress means the work cannot be
// cancelled.
void PlotImportProgress::check(const PlotImportProgress *progress)
{
    if (progress && progress->cancelled.load())
        throw PlotImportCancelled();
}

// Expects an open ring: edge k runs from point k to point (k + 1) % n, so the last edge closes it.
// The test stops at the first crossing found and may leave with PlotImportCancelled.
bool PlotImportService::crossesItself(const QList<LatLng> &ring, PlotImportProgress *progress)
{
    // Every pair the test finds crossing also touches, so one sweep answers "no" for the
    // boundaries that do not touch (nearly all) in n log n. A touching one (a walked boundary
    // that passes a point twice, a side walked back and forth) is tested pair by pair, but
    // only for edges whose boxes meet: edges that share no point never cross. The edges are
    // dropped into a grid of about 4n cells by their boxes and each pair is tested once, in
    // the cell of the lower corner their boxes share; an edge whose box covers many cells is
    // tested against every edge instead. A long test can be stopped.
    if (!BoundaryCrossing::edgesTouch(ring, [progress] { PlotImportProgress::check(progress); }))
        return false;
    const qsizetype n = ring.size();
    // With three edges every pair shares a point, so nothing is left to test.
    if (n < 4)
        return false;
    qsizetype steps = 0;
    // Takes the two edges in either order and sorts them, because the passes below name them in
    // different orders. Its step counter is shared by all of those passes, which keeps the cancel
    // check regular.
    const auto pairCrosses = [&ring, n, &steps, progress](qsizetype a, qsizetype b) {
        checkEvery(++steps, progress);
        const qsizetype i = std::min(a, b);
        const qsizetype j = std::max(a, b);
        // The second condition is the neighbour pair across the ring's end: with n = 5, edges 4
        // and 0 meet at point 0.
        if (j - i < 2 || (i == 0 && j == n - 1))
            return false; // edges that follow one another meet at their shared point
        const LatLng &p1 = ring.at(i);
        const LatLng &q1 = ring.at((i + 1) % n);
        const LatLng &p2 = ring.at(j);
        const LatLng &q2 = ring.at((j + 1) % n);
        // Both halves are needed: the ends of one edge can lie on different sides of the other
        // edge's line while the edges themselves are far apart.
        return PolygonTopologyService::orientation(p1, q1, p2) != PolygonTopologyService::orientation(p1, q1, q2)
            && PolygonTopologyService::orientation(p2, q2, p1) != PolygonTopologyService::orientation(p2, q2, q1);
    };

    // The extent of the whole ring is the frame of the grid: south and west are its origin, and
    // the spans set the cell size.
    double south = ring.first().latitude;
    double north = south;
    double west = ring.first().longitude;
    double east = west;
    for (const LatLng &p : ring) {
        if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude)) {
            // No box to sort such a ring by: every pair.
            for (qsizetype i = 0; i < n; ++i) {
                for (qsizetype j = i + 2; j < n; ++j) {
                    if (pairCrosses(i, j))
                        return true;
                }
            }
            return false;
        }
        south = std::min(south, p.latitude);
        north = std::max(north, p.latitude);
        west = std::min(west, p.longitude);
        east = std::max(east, p.longitude);
    }

    // The bounds of one edge, ends included; boxes[k] belongs to edge k. Boxes that merely touch
    // count as meeting in the tests below.
    struct Box
    {
        double south, north, west, east;
    };
    std::vector<Box> boxes(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k) {
        const LatLng &a = ring.at(k);
        const LatLng &b = ring.at((k + 1) % n);
        boxes[size_t(k)] = {std::min(a.latitude, b.latitude), std::max(a.latitude, b.latitude),
                            std::min(a.longitude, b.longitude), std::max(a.longitude, b.longitude)};
    }
    // 100 edges give 20 rows and 20 columns, which is 400 cells or 4n. The cap of 1024 is reached
    // at 262144 edges and limits the memory the grid takes.
    const int side = int(std::clamp(std::ceil(2 * std::sqrt(double(n))), 1.0, 1024.0));
    // A span too small to divide (a few denormals) is one row or column.
    const double rowHeight = (north - south) / side > 0 ? (north - south) / side : 1.0;
    const double columnWidth = (east - west) / side > 0 ? (east - west) / side : 1.0;
    // The comparisons come before the cast, since casting a double too large for an int is
    // undefined. A point on the north or east border works out at exactly side and goes into the
    // last cell. A larger offset never gets a smaller cell, which the home cell test below relies
    // on.
    const auto cellOf = [side](double offset, double cell) {
        const double at = offset / cell;
        return at >= side - 1 ? side - 1 : at > 0 ? int(at) : 0;
    };
    const auto row = [&](double latitude) { return cellOf(latitude - south, rowHeight); };
    const auto column = [&](double longitude) { return cellOf(longitude - west, columnWidth); };
    // Bounds what one edge adds to the grid: a box over 8 by 8 cells is still entered, one over 9
    // by 8 goes to the wide list.
    constexpr qint64 kMaxCellsOfAnEdge = 64;

    // Stored row by row: the cell at row r and column c has index r * side + c and lists the edges
    // whose box covers it.
    std::vector<std::vector<qsizetype>> cells(size_t(side) * size_t(side));
    std::vector<qsizetype> wide;
    for (qsizetype k = 0; k < n; ++k) {
        const Box &box = boxes[size_t(k)];
        const int r0 = row(box.south), r1 = row(box.north), c0 = column(box.west), c1 = column(box.east);
        if (qint64(r1 - r0 + 1) * qint64(c1 - c0 + 1) > kMaxCellsOfAnEdge) {
            // A wide edge is left out of the grid altogether, so the wide pass and the grid pass
            // share no pair.
            wide.push_back(k);
            continue;
        }
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c)
                cells[size_t(r) * size_t(side) + size_t(c)].push_back(k);
        }
    }
    // Marked as the loop below goes along, not beforehand. With wide edges 3 and 9, the pair is
    // tested at k = 3, when 9 is still unmarked, and skipped at k = 9. Marking all of them first
    // would also work with the index test, but the mark must be set before the inner loop so that
    // an edge skips itself.
    std::vector<bool> isWide(size_t(n), false);
    for (const qsizetype k : wide) {
        isWide[size_t(k)] = true;
        for (qsizetype other = 0; other < n; ++other) {
            if (isWide[size_t(other)] && other <= k)
                continue; // a pair of wide edges once
            const Box &a = boxes[size_t(k)];
            const Box &b = boxes[size_t(other)];
            if (a.south <= b.north && b.south <= a.north && a.west <= b.east && b.west <= a.east
                && pairCrosses(k, other))
                return true;
        }
    }
    // Pairs of ordinary edges: two whose boxes meet are both listed in at least one common cell,
    // so looking inside the cells misses none.
    for (size_t cell = 0; cell < cells.size(); ++cell) {
        const std::vector<qsizetype> &edges = cells[cell];
        for (size_t x = 0; x < edges.size(); ++x) {
            const Box &a = boxes[size_t(edges[x])];
            for (size_t y = x + 1; y < edges.size(); ++y) {
                const Box &b = boxes[size_t(edges[y])];
                // Sharing a cell does not mean the boxes meet, and the home cell below has a
                // meaning only when they do.
                if (a.south > b.north || b.south > a.north || a.west > b.east || b.west > a.east)
                    continue;
                // The pair is met in every cell both boxes cover: tested in one of them.
                const size_t home = size_t(row(std::max(a.south, b.south))) * size_t(side)
                    + size_t(column(std::max(a.west, b.west)));
                // The shared lower corner lies in both boxes, and row and column place it just as
                // they placed the edges, so both edges are listed in the home cell. With A over
                // rows 1 to 3 and B over rows 2 to 5, the home row is 2, although the pair is met
                // in row 3 too.
                if (home == cell && pairCrosses(edges[x], edges[y]))
                    return true;
            }
        }
    }
    return false;
}

// The common end of all readers. Points come by value because the closing point may be dropped and
// the rest moved into the plot. Too few points or a crossing do not stop it: the plot is returned
// with its error or flag set.
ParsedPlotData PlotImportService::buildParsedPlot(const QString &name, QList<LatLng> points, PlotImportProgress *progress)
{
    // A closed ring repeats its first point at the end: the record holds the open ring. Three
    // points stay three.
    if (points.size() > 3 && points.first() == points.last())
        points.removeLast();
    // Tested after the closing point is gone, so that one does not count, and before the area and
    // crossing work, which an oversized boundary is thus spared. The refused plot carries no
    // points.
    if (points.size() > kMaxBoundaryPoints) {
        ParsedPlotData refused = plotFailure(name, QStringLiteral("The boundary has %L1 points, more than the %L2 a plot boundary "
                                                                  "may have. Simplify it in your mapping tool and import it again.")
                                                       .arg(points.size())
                                                       .arg(kMaxBoundaryPoints));
        return refused;
    }
    ParsedPlotData plot;
    plot.name = name;
    plot.areaHectares = AreaCalculator::calculateGeodesicArea(points);
    plot.isSelfIntersecting = crossesItself(points, progress);
    if (points.size() < 3)
        plot.error = QStringLiteral("Polygon requires at least 3 distinct coordinate points (Found %1).").arg(points.size());
    // The move comes last because the area, the crossing test and the size check above still read
    // the list.
    plot.points = std::move(points);
    return plot;
}

// Tuples are parted by white space and their members by commas, longitude first: "36.8,-1.29,0"
// gives latitude -1.29 and longitude 36.8, and the altitude is ignored.
QList<LatLng> PlotImportService::parseKmlCoordinateString(const QString &text, PlotImportProgress *progress)
{
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QList<LatLng> points;
    qsizetype index = 0;
    for (const QString &tuple : text.trimmed().split(blanks, Qt::SkipEmptyParts)) {
        checkEvery(++index, progress);
        const QStringList parts = tuple.split(QLatin1Char(','));
        if (parts.size() < 2)
            continue;
        appendAcceptedPair(points, plotNumber(parts.at(1)), plotNumber(parts.at(0)));
    }
    return points;
}

// Searches the text for placemarks instead of parsing XML, so a badly formed file can still give
// plots. Each placemark contributes the first coordinates element it holds.
QList<ParsedPlotData> PlotImportService::parseKml(const QString &text, PlotImportProgress *progress)
{
    try {
        QList<ParsedPlotData> plots;
        // Left without its ">" so that a placemark with attributes, such as an id, is found too.
        const QString openTag = QStringLiteral("<Placemark");
        const QString closeTag = QStringLiteral("</Placemark>");
        // Progress is measured in characters of the decoded text, not in bytes of the file or in
        // plots.
        if (progress)
            progress->total = text.size();
        int number = 1;
        qsizetype at = 0;
        for (;;) {
            const qsizetype start = text.indexOf(openTag, at, Qt::CaseInsensitive);
            if (start < 0)
                break;
            const qsizetype end = text.indexOf(closeTag, start, Qt::CaseInsensitive);
            if (end < 0)
                break;
            const QString block = text.mid(start, end - start);
            // Moved on before the continue statements below; otherwise a placemark without
            // coordinates would be found again forever.
            at = end + closeTag.size();
            if (progress)
                progress->done = at;
            if (!kmlHasElement(block, QStringLiteral("coordinates"), false))
                continue;
            // A look at the flag for each placemark, because a file of many small ones might never
            // reach the stride inside a single coordinate list.
            PlotImportProgress::check(progress);
            const QList<LatLng> points =
                parseKmlCoordinateString(kmlElementText(block, QStringLiteral("coordinates"), false), progress);
            if (points.isEmpty())
                continue;
            QString name = QStringLiteral("Imported Plot #%1").arg(number);
            // Presence decides, not content: the numbered name stays when there is no name element
            // or when it spans lines.
            if (kmlHasElement(block, QStringLiteral("name"), true))
                name = kmlElementText(block, QStringLiteral("name"), true).trimmed();
            plots.append(buildParsedPlot(name, points, progress));
            // Counts the placemarks that gave a plot, named or not: after a first plot with its
            // own name, an unnamed second one is "Imported Plot #2".
            ++number;
        }
        // Covers a file whose coordinates stand outside any complete placemark: the first
        // coordinates element of the whole text is taken as one plot.
        if (plots.isEmpty()) {
            const QList<LatLng> points =
                parseKmlCoordinateString(kmlElementText(text, QStringLiteral("coordinates"), false), progress);
            if (!points.isEmpty())
                plots.append(buildParsedPlot(QStringLiteral("Imported KML Plot"), points, progress));
        }
        if (progress)
            progress->done = text.size();
        if (plots.isEmpty())
            return {plotFailure(QStringLiteral("KML Parse Error"), QStringLiteral("No valid <coordinates> tag found in KML file."))};
        return plots;
    } catch (const PlotImportCancelled &) {
        // Stands ahead of the general handler so that a cancellation reaches the caller as it is
        // and is not shown as a parse error. The other readers do the same.
        throw;
    } catch (const std::exception &e) {
        return {plotFailure(QStringLiteral("KML Parse Error"), QStringLiteral("Failed to parse KML: ") + QString::fromUtf8(e.what()))};
    }
}

QList<ParsedPlotData> PlotImportService::parseGeoJson(const QString &text, PlotImportProgress *progress)
{
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        // Thrown to the handler at the end of this method, which adds the prefix. The offset
        // counts bytes of the UTF-8 form, not characters.
        if (parseError.error != QJsonParseError::NoError)
            throw PlotReaderError(parseError.errorString().toStdString() + " at offset " + std::to_string(parseError.offset));
        QList<ParsedPlotData> plots;
        // An array at the root falls through to the "no valid Polygon" message below.
        if (document.isObject()) {
            const QJsonObject root = document.object();
            const QString type = geoJsonType(root);
            if (type == QLatin1String("FeatureCollection")) {
                int number = 1;
                // Members that are not objects are skipped, but a malformed member that makes a
                // helper throw ends the loop, and the error plot replaces the plots gathered so
                // far.
                for (const QJsonValue &member : geoJsonArray(root.value(QLatin1String("features")), "features")) {
                    if (!member.isObject())
                        continue;
                    PlotImportProgress::check(progress);
                    if (std::optional<ParsedPlotData> plot = parseGeoJsonFeature(member.toObject(), number, progress)) {
                        plots.append(*plot);
                        ++number;
                    }
                }
            } else if (type == QLatin1String("Feature")) {
                if (std::optional<ParsedPlotData> plot = parseGeoJsonFeature(root, 1, progress))
                    plots.append(*plot);
            } else if (type == QLatin1String("Polygon") || type == QLatin1String("MultiPolygon")) {
                // A bare geometry has no properties to take a name from, so the plot gets a fixed
                // one.
                const QList<LatLng> points = extractGeoJsonPolygonPoints(root);
                if (!points.isEmpty())
                    plots.append(buildParsedPlot(QStringLiteral("GeoJSON Plot"), points, progress));
            }
        }
        if (plots.isEmpty())
            return {plotFailure(QStringLiteral("GeoJSON Error"),
                                QStringLiteral("No valid Polygon features or coordinates found in GeoJSON."))};
        return plots;
    } catch (const PlotImportCancelled &) {
        throw;
    } catch (const std::exception &e) {
        return {plotFailure(QStringLiteral("GeoJSON Error"), QStringLiteral("Invalid GeoJSON syntax: ") + QString::fromUtf8(e.what()))};
    }
}

// The whole file is one boundary: each row is a vertex, in file order.
QList<ParsedPlotData> PlotImportService::parseCsv(const QString &text, PlotImportProgress *progress)
{
    try {
        const QStringList lines = plotTextLines(text);
        if (lines.isEmpty())
            return {plotFailure(QStringLiteral("CSV Empty"), QStringLiteral("CSV file contains no text rows."))};
        static const QRegularExpression separators(QStringLiteral("[,;\t]"));
        int latColumn = -1;
        int lngColumn = -1;
        const QStringList header = lines.first().split(separators);
        for (int i = 0; i < header.size(); ++i) {
            const QString cell = header.at(i).trimmed().toLower();
            // Columns are matched by exact name after trimming and lower-casing. The loop does not
            // stop at a match, so of two latitude columns the later one is used.
            if (cell == QLatin1String("lat") || cell == QLatin1String("latitude") || cell == QLatin1String("y"))
                latColumn = i;
            else if (cell == QLatin1String("lng") || cell == QLatin1String("lon") || cell == QLatin1String("longitude")
                     || cell == QLatin1String("x"))
                lngColumn = i;
        }
        // Both columns must be named for the header to count. Otherwise the first line is read as
        // data too, so a file without a header keeps its first vertex.
        const bool named = latColumn >= 0 && lngColumn >= 0;
        QList<LatLng> points;
        for (qsizetype i = named ? 1 : 0; i < lines.size(); ++i) {
            checkEvery(i + 1, progress);
            const QStringList cells = lines.at(i).split(separators);
            if (cells.size() < 2)
                continue;
            if (named && latColumn < cells.size() && lngColumn < cells.size()) {
                // Named columns are trusted as they stand and never swapped: with "id;lon;lat",
                // the row "7;36.8;-1.29" gives latitude -1.29 and longitude 36.8.
                appendAcceptedPair(points, plotNumber(cells.at(latColumn)), plotNumber(cells.at(lngColumn)));
                continue;
            }
            // Without named columns the first two cells are the pair, and orderedPair settles
            // which one is the latitude. A row of words has no numbers and is passed over.
            const std::optional<double> a = plotNumber(cells.at(0));
            const std::optional<double> b = plotNumber(cells.at(1));
            if (!a || !b)
                continue;
            if (const std::optional<LatLng> point = orderedPair(*a, *b))
                appendAcceptedPair(points, point->latitude, point->longitude);
        }
        if (points.isEmpty())
            return {plotFailure(QStringLiteral("CSV Error"),
                                QStringLiteral("Could not extract valid latitude/longitude coordinate rows from CSV."))};
        return {buildParsedPlot(QStringLiteral("CSV Mapped Plot"), points, progress)};
    } catch (const PlotImportCancelled &) {
        throw;
    } catch (const std::exception &e) {
        return {plotFailure(QStringLiteral("CSV Error"), QStringLiteral("Failed parsing CSV rows: ") + QString::fromUtf8(e.what()))};
    }
}

// Reads the start tags of track points and waypoints and joins them all, in file order, into one
// boundary, whatever track they belong to.
QList<ParsedPlotData> PlotImportService::parseGpx(const QString &text, PlotImportProgress *progress)
{
    try {
        static const QRegularExpression pointTag(QStringLiteral("<(?:trkpt|wpt)\\b[^>]*>"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // The start or blank before "lat" keeps a longer attribute name ending in those letters
        // from matching, and \1 asks for the same quote at both ends. The number is group 2. Two
        // separate expressions let the attributes come in either order.
        static const QRegularExpression latAttr(QStringLiteral(R"((?:^|\s)lat=(["'])([+-]?(?:\d+\.\d+|\d+))\1)"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression lonAttr(QStringLiteral(R"((?:^|\s)lon=(["'])([+-]?(?:\d+\.\d+|\d+))\1)"),
                                                QRegularExpression::CaseInsensitiveOption);
        QList<LatLng> points;
        auto tags = pointTag.globalMatch(text);
        qsizetype index = 0;
        while (tags.hasNext()) {
            checkEvery(++index, progress);
            const QString tag = tags.next().captured();
            const QRegularExpressionMatch lat = latAttr.match(tag);
            const QRegularExpressionMatch lon = lonAttr.match(tag);
            if (!lat.hasMatch() || !lon.hasMatch())
                continue;
            appendAcceptedPair(points, plotNumber(lat.captured(2)), plotNumber(lon.captured(2)));
        }
        if (points.isEmpty())
            return {plotFailure(QStringLiteral("GPX Error"),
                                QStringLiteral("No valid trackpoints (<trkpt>) or waypoints (<wpt>) found in GPX."))};
        return {buildParsedPlot(QStringLiteral("GPX Mapped Plot"), points, progress)};
    } catch (const PlotImportCancelled &) {
        throw;
    } catch (const std::exception &e) {
        return {plotFailure(QStringLiteral("GPX Error"), QStringLiteral("Failed to parse GPX: ") + QString::fromUtf8(e.what()))};
    }
}

// Works line by line, one point from each line that gives one. It takes no progress object, so it
// cannot be cancelled.
ParsedPlotData PlotImportService::parseRawText(const QString &text)
{
    const QString title = QStringLiteral("Pasted Coordinate Plot");
    if (text.trimmed().isEmpty())
        return plotFailure(title, QStringLiteral("Text area is empty. Please enter or paste coordinate pairs."));
    QList<LatLng> points;
    for (const QString &line : plotTextLines(text)) {
        // The value already has its hemisphere's sign applied; the letter is null when none stands
        // beside the number.
        struct Token
        {
            double value;
            QChar hemisphere;
        };
        QList<Token> tokens;
        auto matches = plainNumberToken().globalMatch(line);
        // The line's style decides which side a letter belongs to: "S 1.2, E 36.8" writes
        // letters first, "1.2 S 36.8 E" after the numbers.
        bool lettersFirst = false;
        // Two numbers are enough: anything after them, such as an altitude, is ignored.
        while (matches.hasNext() && tokens.size() < 2) {
            const QRegularExpressionMatch m = matches.next();
            // Settled by the first number and kept for the second. In "1.2 S 36.8 E" the S also
            // stands right before 36.8, and looking there would make the longitude negative.
            if (tokens.isEmpty())
                lettersFirst = !hemisphereBeside(line, m.capturedStart(), m.capturedEnd(), true).isNull();
            double value = m.captured().toDouble();
            const QChar hemisphere = hemisphereBeside(line, m.capturedStart(), m.capturedEnd(), lettersFirst);
            // A number that already has a minus keeps it: "-1.29 S" stays -1.29 instead of turning
            // north.
            if ((hemisphere == QLatin1Char('S') || hemisphere == QLatin1Char('W')) && value > 0)
                value = -value;
            tokens.append({value, hemisphere});
        }
        if (tokens.size() < 2)
            continue;
        const auto isLatitudeLetter = [](QChar c) { return c == QLatin1Char('N') || c == QLatin1Char('S'); };
        const auto isLongitudeLetter = [](QChar c) { return c == QLatin1Char('E') || c == QLatin1Char('W'); };
        std::optional<LatLng> point;
        // Letters outrank the order of the numbers: "36.8 E, 1.29 S" gives latitude -1.29 and
        // longitude 36.8, where orderedPair would have taken 36.8 as the latitude.
        if (isLongitudeLetter(tokens[0].hemisphere) && isLatitudeLetter(tokens[1].hemisphere)) {
            point = LatLng{tokens[1].value, tokens[0].value};
        } else if (isLatitudeLetter(tokens[0].hemisphere) && isLongitudeLetter(tokens[1].hemisphere)) {
            point = LatLng{tokens[0].value, tokens[1].value};
        } else {
            // Reached when a letter is missing or both name the same axis; the ranges then decide.
            point = orderedPair(tokens[0].value, tokens[1].value);
        }
        if (point)
            appendAcceptedPair(points, point->latitude, point->longitude);
    }
    if (points.isEmpty())
        return plotFailure(title, QStringLiteral("Could not extract valid lat/lng pairs from text. Format should be: \"Lat, Lng\" on each line."));
    return buildParsedPlot(title, points);
}

// Does blocking file work, so parseFile calls it on a worker. A missing file gives an error plot,
// whereas one that is too large, cannot be opened or is not UTF-8 throws.
QList<ParsedPlotData> PlotImportService::parseFileNow(const QString &path, PlotImportProgress *progress)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {plotFailure(QStringLiteral("Import Failure"), QStringLiteral("File does not exist at specified path."))};
    if (info.size() > kMaxFileBytes)
        throw std::runtime_error(
            QStringLiteral("%1 is larger than 25 MiB and was not read. A plot boundary file is far smaller: check that this is the right file.")
                .arg(info.fileName())
                .toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1 could not be opened: %2").arg(info.fileName(), file.errorString()).toStdString());
    // Asks for one byte over the limit, so a file that grew after the size check is noticed
    // without being read whole.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        throw std::runtime_error(QStringLiteral("%1 is larger than 25 MiB and was not read.").arg(info.fileName()).toStdString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Asked after the text is made: decode() does its work on conversion to QString, so the error
    // state is not known earlier.
    if (decoder.hasError())
        throw std::runtime_error(
            QStringLiteral("%1 is not a text boundary file (KML, GeoJSON, CSV, TXT or GPX in UTF-8). A KMZ must be unpacked to KML first.")
                .arg(info.fileName())
                .toStdString());

    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Taken after the last dot of the whole path. With no dot, or with an extension not listed
    // below, the content decides.
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    if (extension == QLatin1String("kml") || extension == QLatin1String("xml"))
        return parseKml(text, progress);
    if (extension == QLatin1String("geojson") || extension == QLatin1String("json"))
        return parseGeoJson(text, progress);
    if (extension == QLatin1String("csv") || extension == QLatin1String("txt"))
        return parseCsv(text, progress);
    if (extension == QLatin1String("gpx"))
        return parseGpx(text, progress);
    // Guesses from the content, markup and JSON first. CSV comes last because it has no mark of
    // its own, and its reader reports when no row fits.
    if (text.contains(QLatin1String("<kml")) || text.contains(QLatin1String("<Placemark")))
        return parseKml(text, progress);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return parseGeoJson(text, progress);
    if (text.contains(QLatin1String("<gpx")) || text.contains(QLatin1String("<trkpt")))
        return parseGpx(text, progress);
    return parseCsv(text, progress);
}

// Path and progress come by value because the coroutine outlives the call that starts it. The
// worker holds its own copies, which keep the progress object alive until the read is done.
QCoro::Task<QList<ParsedPlotData>> PlotImportService::parseFile(QString path, std::shared_ptr<PlotImportProgress> progress)
{
    // Carries the worker's outcome as plain data: QtConcurrent passes on unchanged just those
    // exceptions that derive from QException, so the others are caught over there and thrown anew
    // below.
    struct Attempt
    {
        QList<ParsedPlotData> plots;
        QString error;
        bool cancelled = false;
    };
    QFuture<Attempt> future = QtConcurrent::run([path, progress] {
        Attempt attempt;
        try {
            attempt.plots = parseFileNow(path, progress.get());
        } catch (const PlotImportCancelled &) {
            attempt.cancelled = true;
        } catch (const std::exception &e) {
            attempt.error = QString::fromUtf8(e.what());
        }
        return attempt;
    });
    Attempt attempt = co_await future;
    // The exception types are restored on the awaiting side, so a caller can tell a cancelled read
    // from a failed one.
    if (attempt.cancelled)
        throw PlotImportCancelled();
    if (!attempt.error.isEmpty())
        throw std::runtime_error(attempt.error.toStdString());
    co_return attempt.plots;
}
