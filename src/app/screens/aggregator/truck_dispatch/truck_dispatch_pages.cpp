// The truck dispatch area's pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/truck_dispatch/coop_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerTruckDispatchPages()
{
    // "/coop_dispatch" opens it with its app bar; the farmer workstation's cooperative
    // dispatch view embeds it.
    PageRegistry::add(QStringLiteral("CoopDispatchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new CoopDispatchScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // "/aggregator/mill-dispatch" and "/aggregator/parchment-dispatch" open it behind the
    // processing access gate; the aggregator workstation's mill dispatch view embeds it.
    PageRegistry::add(QStringLiteral("ParchmentDispatchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ParchmentDispatchScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
