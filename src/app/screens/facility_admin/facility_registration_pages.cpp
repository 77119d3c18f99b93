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
    // Routed with `embedded` false and the route's argument map under "initialArguments";
    // the workstation embeds it, and the finance workspace builds it with its map directly.
    PageRegistry::add(QStringLiteral("FacilityDuvevorScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const QVariantMap arguments = values.contains(QStringLiteral("initialArguments"))
            ? values.value(QStringLiteral("initialArguments")).toMap()
            : values;
        return new FacilityDuvevorScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), arguments,
                                         parent);
    });
    PageRegistry::add(QStringLiteral("ExporterReceiptDisputesScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterReceiptDisputesScreen(parent);
    });
}

} // namespace PageCatalogue
