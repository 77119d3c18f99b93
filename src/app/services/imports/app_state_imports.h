#pragma once

#include "services/plots/plot_item.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;

// One plot of an import, as the import sheet hands it over.
struct PlotImportEntry
{
    QString name;
    QString tenureType;
    QList<LatLng> points;
    double area = 0;
};

// The import half of AppState: plots brought in from boundary files or pasted text.
class AppStateImports
{
public:
    // Saves each entry through addPlot, in order and one after another, and yields how many
    // were saved. `saved` hears the count after each save, so a caller knows how far a
    // batch came when a save fails: the failure ends the batch and reaches the caller.
    QCoro::Task<int> addPlotsBatch(QList<PlotImportEntry> entries, std::function<void(int)> saved = {});

protected:
    AppStateImports() = default;
    ~AppStateImports() = default;

private:
    AppState &importsCore();
};
