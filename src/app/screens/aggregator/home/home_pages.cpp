#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/home/aggregator_intake_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerHomePages()
{
    PageRegistry::add(QStringLiteral("AggregatorIntakeScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new AggregatorIntakeScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
