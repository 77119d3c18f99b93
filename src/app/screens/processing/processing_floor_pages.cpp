// The processing floor's pages: the processing runs and the quality releases queue (each
// behind its processing gate when opened as a named route), and the manager's desk pages,
// whose workbench opens the stage sheet registered here.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/processing/processing_runs_screen.h"
#include "screens/processing/processing_step_sheet.h"
#include "screens/processing/processing_workbench_screen.h"
#include "screens/processing/quality_releases_screen.h"
#include "services/app_state.h"

namespace {

// True when a stage was recorded (also when the drying stage left parchment for dispatch).
QCoro::Task<bool> processingFloorStageSheet(QWidget *context, AppState &state, QVariantMap lot)
{
    const QVariant result = co_await showProcessingStepSheet(context, std::move(lot), state);
    const int type = result.metaType().id();
    co_return (type == QMetaType::Bool && result.toBool()) || type == QMetaType::QString;
}

} // namespace

namespace PageCatalogue {

void registerProcessingFloorPages()
{
    ProcessingWorkbenchScreen::setStageSheetOpener(processingFloorStageSheet);
    PageRegistry::add(QStringLiteral("ProcessingRunsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ProcessingRunsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("QualityReleasesScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new QualityReleasesScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    registerProcessorPages();
}

} // namespace PageCatalogue
