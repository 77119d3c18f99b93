/*
 * Registers the "FacilityReadinessScreen" page with a factory that ignores the page's parameter
 * map and passes on only the parent.
 */
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/readiness/facility_readiness_screen.h"

namespace PageCatalogue {

void registerReadinessPages()
{
    PageRegistry::add(QStringLiteral("FacilityReadinessScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FacilityReadinessScreen(parent);
    });
}

} // namespace PageCatalogue
