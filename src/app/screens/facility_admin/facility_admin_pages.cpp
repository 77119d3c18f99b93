#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/facility_admin/dispute_queue_screen.h"

namespace PageCatalogue {

void registerFacilityAdminPages()
{
    PageRegistry::add(QStringLiteral("DisputeQueueScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new DisputeQueueScreen(parent);
    });
}

} // namespace PageCatalogue
