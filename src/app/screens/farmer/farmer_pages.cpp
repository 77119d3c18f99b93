// The pages of the farmer workspace. The shell passes "embedded" for a tab or a
// workstation pane (the tab-root screens read it as their tab-root flag) and "active"
// for the visible scanner tab.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/category_screens/farmer_category_screens.h"
#include "screens/farmer/category_hub_screen.h"
#include "screens/farmer/dashboard_summary_screen.h"
#include "screens/farmer/duvevo_rettlements_screen.h"
#include "screens/farmer/farm_activity_ledger_screen.h"
#include "screens/farmer/harvest_ledger_screen.h"
#include "screens/farmer/qr_scanner_screen.h"
#include "screens/farmer/sealed_harvest_batches_screen.h"
#include "services/app_state.h"
#include "widgets/app_icon.h"

namespace {

// Reads a boolean page option. A missing key gives an invalid QVariant and so the fallback, while
// a key that is present wins even when it is false: with fallback true, an absent "active" reads
// as true and a stored false reads as false.
bool farmerPageFlag(const QVariantMap &values, const char *key, bool fallback = false)
{
    const QVariant v = values.value(QLatin1String(key));
    return v.isValid() ? v.toBool() : fallback;
}

} // namespace

namespace PageCatalogue {

// Fills the registry with one builder per page, keyed by the page's class name. FarmerUi::pushPage
// looks pages up by the same string, so renaming a key here without its callers makes them show
// the unavailable page.
void registerFarmerPages()
{
    // The icon resources are registered before any builder can run, since the pages are built only
    // later, on demand.
    AppIcon::ensureResources();
    // The builder captures nothing: AppState::instance() is called when a page is built, not at
    // registration, and the option map comes with each build.
    PageRegistry::add(QStringLiteral("HarvestLedgerScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new HarvestLedgerScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
    PageRegistry::add(QStringLiteral("DuvevoRettlementsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new DuvevoRettlementsScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
    // Without "initialSearch" the lookup gives an invalid QVariant, whose toString() is an empty
    // string, so callers may leave the key out.
    PageRegistry::add(QStringLiteral("SealedHarvestBatchesScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new SealedHarvestBatchesScreen(AppState::instance(), farmerPageFlag(values, "embedded"),
                                              values.value(QStringLiteral("initialSearch")).toString(), parent);
    });
    PageRegistry::add(QStringLiteral("FarmActivityLedgerScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new FarmActivityLedgerScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
    // "active" falls back to true, unlike "embedded", so a scanner pushed as a page of its own
    // counts as active; a tab host must pass false for a hidden scanner.
    PageRegistry::add(QStringLiteral("QrScannerScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new QrScannerScreen(AppState::instance(), farmerPageFlag(values, "embedded"), farmerPageFlag(values, "active", true),
                                   parent);
    });
    PageRegistry::add(QStringLiteral("DashboardSummaryScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new DashboardSummaryScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
    // The option map is ignored here, so passing "embedded" to this page has no effect.
    PageRegistry::add(QStringLiteral("CategoryHubScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new CategoryHubScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("FarmActivitiesCategoryScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new FarmActivitiesCategoryScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
    PageRegistry::add(QStringLiteral("HarvestTradeCategoryScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new HarvestTradeCategoryScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("LandMappingCategoryScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new LandMappingCategoryScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ComplianceCategoryScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ComplianceCategoryScreen(AppState::instance(), farmerPageFlag(values, "embedded"), parent);
    });
}

} // namespace PageCatalogue
