// The plot mapping page: the "/gis_mapping" route, the farmer's third tab and the
// workstation pane ("embedded" marks a tab root, "active" the visible tab).
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/farmer/gis_plot_mapping_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerPlotMappingPages()
{
    PageRegistry::add(QStringLiteral("GisPlotMappingScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const bool embedded = values.value(QStringLiteral("embedded")).toBool();
        const QVariant active = values.value(QStringLiteral("active"));
        return new GisPlotMappingScreen(AppState::instance(), embedded, !active.isValid() || active.toBool(), parent);
    });
}

} // namespace PageCatalogue
