// The receipt printer settings page. No route names it: the receive-produce workstation
// pushes it by its class name and reloads its printer state when it closes.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/receipt_printer_settings_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerReceiptPrinterPages()
{
    PageRegistry::add(QStringLiteral("ReceiptPrinterSettingsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ReceiptPrinterSettingsScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
}

} // namespace PageCatalogue
