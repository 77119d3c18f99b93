/*
 * Adds builders for the facility admin screens to the page registry, each keyed by the text of its
 * class name. A builder takes a value map and a parent and returns a new widget, so no screen
 * exists until its builder is called. Only the staff screen reads the values; the others use just
 * the parent.
 */
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/facility_admin/dispute_queue_screen.h"
#include "screens/facility_admin/facility_access_review_screen.h"
#include "screens/facility_admin/facility_invitations_screen.h"
#include "screens/facility_admin/facility_staff_screen.h"
#include "screens/facility_admin/operations_monitor_screen.h"

namespace PageCatalogue {

void registerFacilityAdminPages()
{
    // A map without "embedded" yields an invalid QVariant, which toBool() turns into false.
    PageRegistry::add(QStringLiteral("FacilityStaffScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new FacilityStaffScreen(values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("OperationsMonitorScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new OperationsMonitorScreen(parent);
    });
    PageRegistry::add(QStringLiteral("DisputeQueueScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new DisputeQueueScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FacilityInvitationsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FacilityInvitationsScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FacilityAccessReviewScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FacilityAccessReviewScreen(parent);
    });
}

} // namespace PageCatalogue
