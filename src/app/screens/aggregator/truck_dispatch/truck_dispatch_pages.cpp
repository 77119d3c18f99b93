// The truck dispatch pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerTruckDispatchPages()
{
    // "/aggregator/grade-dispatch" (flow "facility"), "/aggregator/export-grade-dispatch"
    // (flow "export", with its initial lots), the workstation's processing dispatch view
    // and the dry mill's "Dispatch" tab.
    PageRegistry::add(QStringLiteral("GradeDispatchScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        GradeDispatchScreen::Options options;
        options.embedded = values.value(QStringLiteral("embedded")).toBool();
        options.dispatchingFacilityId = values.value(QStringLiteral("dispatching_facility_id")).toString();
        options.dispatchingFacilityName = values.value(QStringLiteral("dispatching_facility_name")).toString();
        options.exportVariant = values.value(QStringLiteral("flow")).toString() == QLatin1String("export");
        options.initialLotIds = values.value(QStringLiteral("initial_lot_ids")).toStringList();
        return new GradeDispatchScreen(AppState::instance(), options, parent);
    });
}

} // namespace PageCatalogue
