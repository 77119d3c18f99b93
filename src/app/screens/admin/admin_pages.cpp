// The approvals workspace and the review queue screens.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/admin/admin_portal_screen.h"
#include "screens/admin/aggregator_facility_review_queue_screen.h"
#include "screens/admin/processor_review_queue_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerAdminPages()
{
    // "/admin/aggregator-facility-reviews": the compliance officers' facility queue.
    PageRegistry::add(QStringLiteral("AggregatorFacilityReviewQueueScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new AggregatorFacilityReviewQueueScreen(AppState::instance(), parent);
    });
    // "/admin/processor-reviews": the processor applications with their documents.
    PageRegistry::add(QStringLiteral("ProcessorReviewQueueScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ProcessorReviewQueueScreen(AppState::instance(), parent);
    });
    // "/admin" and "/admin/approvals": the approvals workspace.
    PageRegistry::add(QStringLiteral("AdminPortalScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new AdminPortalScreen(AppState::instance(), parent);
    });
}

} // namespace PageCatalogue
