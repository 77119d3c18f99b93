// The facility intake area's pages, and the collection-hub dashboard handed to the shell
// and the More screen.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/coop_intake_screen.h"
#include "screens/aggregator/receive_produce_screen.h"
#include "screens/aggregator/reception_harvest_intake_screen.h"
#include "services/app_state.h"
#include "services/more/more_profile_providers.h"
#include "widgets/shell/shell_loaders.h"

namespace PageCatalogue {

void registerIntakePages()
{
    // "/aggregator/coop-intake": the looked-up batch row (copied) or nothing.
    PageRegistry::add(QStringLiteral("CoopIntakeScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        std::optional<QVariantMap> argument;
        if (values.contains(QStringLiteral("initialArguments")))
            argument = values.value(QStringLiteral("initialArguments")).toMap();
        return new CoopIntakeScreen(AppState::instance(), argument, parent);
    });

    // "/aggregator/reception-harvest": the desk wizard on its own page.
    PageRegistry::add(QStringLiteral("ReceptionHarvestIntakeScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ReceptionHarvestIntakeScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), {},
                                                parent);
    });

    // "/aggregator/receive-produce", the dry-mill operator's first tab and the
    // workstation's receive-produce views ("mode" is "scan" or "walkin").
    PageRegistry::add(QStringLiteral("ReceiveProduceScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const ReceiveProduceMode mode = values.value(QStringLiteral("mode")).toString() == QLatin1String("scan")
            ? ReceiveProduceMode::scan
            : ReceiveProduceMode::walkin;
        return new ReceiveProduceScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), mode, parent);
    });

    // The shell's identity card and the More screen read the facility from the dashboard record.
    ShellLoaders::collectionHubDashboard() = [](AppState &state) { return state.loadCollectionHubDashboard(); };
    MoreProfileProviders::setHubDashboardLoader([](AppState &state) { return state.loadCollectionHubDashboard(); });
}

} // namespace PageCatalogue
