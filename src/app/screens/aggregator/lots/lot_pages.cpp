// The lot desk's pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/lots/aggregate_lots_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerLotPages()
{
    // Both routes open it with its own bar; the workstation's aggregate lots view embeds it.
    PageRegistry::add(QStringLiteral("AggregateLotsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new AggregateLotsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
