// The dispatch area's pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/dispatch_history_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerDispatchPages()
{
    // "/aggregator/dispatch-history" opens it with its app bar; the aggregator
    // workstation's dispatch history view embeds it.
    PageRegistry::add(QStringLiteral("DispatchHistoryScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new DispatchHistoryScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
