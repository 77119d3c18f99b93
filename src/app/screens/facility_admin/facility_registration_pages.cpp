#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/facility_admin/aggregator_registration_screen.h"

namespace PageCatalogue {

void registerFacilityRegistrationPages()
{
    PageRegistry::add(QStringLiteral("AggregatorRegistrationScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new AggregatorRegistrationScreen(parent);
    });
}

} // namespace PageCatalogue
