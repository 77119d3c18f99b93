#pragma once

#include "services/plots/plot_item.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

// One candidate plot read from a boundary file or pasted text: its name, the boundary as an
// open ring, its area and shape, and the reason it cannot be imported (none for a usable one).
struct ParsedPlotData
{
    QString name;
    QList<LatLng> points;
    double areaHectares = 0;
    // The edge test of a boundary as it is closed (crossing edges, exact orientations, no
    // collinear cases); a crossing plot can still be imported, with a warning.
    bool isSelfIntersecting = false;
    // Why the plot cannot be imported (a reader's failure, fewer than 3 points), or none.
    std::optional<QString> error;

    // At least 3 points and no error; crossing edges and an area of 0 do not stop it.
    bool isImportable() const;
};

// A read the person stopped.
class PlotImportCancelled : public std::runtime_error
{
public:
    PlotImportCancelled() : std::runtime_error("The boundary file was not read: the read was cancelled.") {}
};

// How far a file read in the background has come, for the dialog's progress bar, and the
// dialog's wish to stop it. `done` and `total` are written by the worker and read by the
// UI thread; `cancelled` the other way round.
struct PlotImportProgress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};

    // Throws PlotImportCancelled once the read is to stop; a null progress never stops.
    static void check(const PlotImportProgress *progress);
};

// Turns KML, GeoJSON, CSV/TXT and GPX files and pasted coordinate text into candidate plots.
// No failure escapes a reader: it ends as a candidate without points and with an error text,
// so a reader's list is never empty. Every coordinate pair must lie within ±90/±180 and not be
// 0, 0; other pairs are dropped silently. A boundary of more than kMaxBoundaryPoints points
// is refused with its reason. Only a cancelled read (PlotImportCancelled, when the progress
// asks for it) leaves a reader early.
class PlotImportService
{
public:
    static constexpr qint64 kMaxFileBytes = qint64(25) * 1024 * 1024;
    // A walked field boundary of a few hours holds some thousands of points.
    static constexpr qsizetype kMaxBoundaryPoints = 100'000;

    // Reads and parses off the UI thread. A missing file gives the "Import Failure" record;
    // a file over 25 MiB, an unreadable one and one that is not UTF-8 throw for the caller
    // to show; a cancelled read throws PlotImportCancelled.
    static QCoro::Task<QList<ParsedPlotData>> parseFile(QString path,
                                                        std::shared_ptr<PlotImportProgress> progress = {});
    // The same, synchronously (for a worker thread and the tests).
    static QList<ParsedPlotData> parseFileNow(const QString &path, PlotImportProgress *progress = nullptr);

    static ParsedPlotData parseRawText(const QString &text);
    static QList<ParsedPlotData> parseKml(const QString &text, PlotImportProgress *progress = nullptr);
    static QList<ParsedPlotData> parseGeoJson(const QString &text, PlotImportProgress *progress = nullptr);
    static QList<ParsedPlotData> parseCsv(const QString &text, PlotImportProgress *progress = nullptr);
    static QList<ParsedPlotData> parseGpx(const QString &text, PlotImportProgress *progress = nullptr);

    static QList<LatLng> parseKmlCoordinateString(const QString &text, PlotImportProgress *progress = nullptr);
    // The candidate of one boundary: its area and the edge test (n log n) of its points.
    static ParsedPlotData buildParsedPlot(const QString &name, QList<LatLng> points,
                                          PlotImportProgress *progress = nullptr);

    // The acceptance test every coordinate pair passes.
    static bool acceptsPair(double latitude, double longitude);
    // The closing test of a drawn boundary (PolygonTopologyService::isSelfIntersecting) for a
    // boundary of any size; a long test stops when the progress asks for it.
    static bool crossesItself(const QList<LatLng> &ring, PlotImportProgress *progress = nullptr);
};
