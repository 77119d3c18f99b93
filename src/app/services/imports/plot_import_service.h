#pragma once

#include "services/plots/plot_item.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

// One candidate plot read from a boundary file or pasted text: its name, the boundary as an
// open ring, its area and shape, and the reason it cannot be imported (none for a usable one).
struct ParsedPlotData
{
    QString name;
    QList<LatLng> points;
    double areaHectares = 0;
    // The strict edge test of a drawn plot at save (touching and overlapping edges count),
    // with exact orientations: an imported plot is held to the same rule.
    bool isSelfIntersecting = false;
    std::optional<QString> error;

    // Why the plot cannot be imported, or none: a reader's error, crossing edges, or no area.
    std::optional<QString> blockingReason() const;
    bool isImportable() const { return !blockingReason().has_value(); }
};

// How far a file read in the background has come, for the dialog's progress bar. Written by
// the worker, read by the UI thread.
struct PlotImportProgress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

// Turns KML, GeoJSON, CSV/TXT and GPX files and pasted coordinate text into candidate plots.
// No failure escapes a reader: it ends as a candidate without points and with an error text,
// so a reader's list is never empty. Every coordinate pair must lie within ±90/±180 and not be
// 0, 0; other pairs are dropped silently.
class PlotImportService
{
public:
    static constexpr qint64 kMaxFileBytes = qint64(25) * 1024 * 1024;

    // Reads and parses off the UI thread. A missing file gives the "Import Failure" record;
    // a file over 25 MiB, an unreadable one and one that is not UTF-8 throw for the caller
    // to show.
    static QCoro::Task<QList<ParsedPlotData>> parseFile(QString path,
                                                        std::shared_ptr<PlotImportProgress> progress = {});
    // The same, synchronously (for a worker thread and the tests).
    static QList<ParsedPlotData> parseFileNow(const QString &path, PlotImportProgress *progress = nullptr);

    static ParsedPlotData parseRawText(const QString &text);
    static QList<ParsedPlotData> parseKml(const QString &text, PlotImportProgress *progress = nullptr);
    static QList<ParsedPlotData> parseGeoJson(const QString &text);
    static QList<ParsedPlotData> parseCsv(const QString &text);
    static QList<ParsedPlotData> parseGpx(const QString &text);

    static QList<LatLng> parseKmlCoordinateString(const QString &text);
    static ParsedPlotData buildParsedPlot(const QString &name, QList<LatLng> points);

    // The acceptance test every coordinate pair passes.
    static bool acceptsPair(double latitude, double longitude);
};
