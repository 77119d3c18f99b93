// The role alerts' pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/alerts/role_alerts_screen.h"
#include "services/app_state.h"
#include "widgets/exporter/header_alert_slot.h"

namespace PageCatalogue {

void registerAlertsPages()
{
    // "/alerts" opens the page with its title bar; the farmer, aggregator and exporter
    // workstations embed it as their alerts view.
    PageRegistry::add(QStringLiteral("RoleAlertsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new RoleAlertsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // The exporter headers leave a slot for the bell; this fills it with the bell of the
    // process's state as it is when the header is built, like the pages above.
    HeaderAlertSlot::factory() = [](QWidget *parent, std::function<void()> onPress) -> QWidget * {
        return HeaderAlertButton::slotFactory(AppState::instance())(parent, std::move(onPress));
    };
}

} // namespace PageCatalogue
