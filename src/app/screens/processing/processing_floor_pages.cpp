// The processing floor's working pages: the processing runs and the quality releases
// queue (each behind its processing gate when opened as a named route).
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/processing/processing_runs_screen.h"
#include "screens/processing/quality_releases_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerProcessingFloorPages()
{
    PageRegistry::add(QStringLiteral("ProcessingRunsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ProcessingRunsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("QualityReleasesScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new QualityReleasesScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
