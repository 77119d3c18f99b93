#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/more/more_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerMorePages()
{
    // The More tab of every role and the More view of the workstations.
    PageRegistry::add(QStringLiteral("MoreScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new MoreScreen(AppState::instance(), nullptr, parent);
    });
}

} // namespace PageCatalogue
