// The pages of the farmer workspace. The shell passes "embedded" for a tab or a
// workstation pane (the tab-root screens read it as their tab-root flag) and "active"
// for the visible scanner tab.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/farmer/harvest_ledger_screen.h"
#include "services/app_state.h"

namespace {

bool farmerPageFlag(const QVariantMap &values, const char *key, bool fallback = false)
{
    const QVariant v = values.value(QLatin1String(key));
    return v.isValid() ? v.toBool() : fallback;
}

} // namespace

namespace PageCatalogue {

void registerFarmerPages()
{
    PageRegistry::add(QStringLiteral("HarvestLedgerScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new HarvestLedgerScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
}

} // namespace PageCatalogue
