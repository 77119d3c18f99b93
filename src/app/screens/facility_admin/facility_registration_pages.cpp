#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/facility_admin/aggregator_registration_screen.h"
#include "screens/facility_admin/exporter_receipt_disputes_screen.h"
#include "screens/facility_admin/facility_duvevor_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerFacilityRegistrationPages()
{
    PageRegistry::add(QStringLiteral("AggregatorRegistrationScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new AggregatorRegistrationScreen(parent);
    });
    // Routed with `embedded` false and the route's argument map; the workstation embeds it.
    PageRegistry::add(QStringLiteral("FacilityDuvevorScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new FacilityDuvevorScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(),
                                         values.value(QStringLiteral("initialArguments")).toMap(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterReceiptDisputesScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterReceiptDisputesScreen(parent);
    });
}

} // namespace PageCatalogue
