/*
 * Saves imported plots one at a time through AppState's addPlot.
 */
#include "services/imports/app_state_imports.h"

#include "services/app_state.h"

AppState &AppStateImports::importsCore()
{
    // A static downcast: it holds only because the object is in fact an AppState.
    return static_cast<AppState &>(*this);
}

QCoro::Task<int> AppStateImports::addPlotsBatch(QList<PlotImportEntry> entries, std::function<void(int)> saved)
{
    AppState &state = importsCore();
    int count = 0;
    for (const PlotImportEntry &entry : entries) {
        // Only a null name gets the default; an empty one is kept.
        const QString name = entry.name.isNull() ? QStringLiteral("Imported Plot") : entry.name;
        const QString tenure = entry.tenureType.isEmpty() ? QStringLiteral("Freehold") : entry.tenureType;
        co_await state.addPlot(name, tenure, entry.points, entry.area);
        ++count;
        if (saved)
            saved(count);
    }
    co_return count;
}
