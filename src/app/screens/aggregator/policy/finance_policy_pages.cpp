// The pages of season policies and agrovet partnerships.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/policy/cooperative_partnerships_screen.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/policy/cooperative_policy_workspace_screen.h"
#include "screens/aggregator/policy/create_cooperative_policy_screen.h"
#include "screens/aggregator/policy/partnership_policy_overrides_screen.h"

namespace PageCatalogue {

// Ties each page name to a lambda that builds the page. Registering creates no widget; a screen is
// made only when its lambda is called with the opening values and the parent that will own it.
void registerFinancePolicyPages()
{
    PageRegistry::add(QStringLiteral("CooperativePolicyWorkspaceScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new CooperativePolicyWorkspaceScreen(parent);
    });
    // The whole value map is handed on, so this screen picks out its own keys.
    PageRegistry::add(QStringLiteral("CooperativePartnershipsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new CooperativePartnershipsScreen(values, parent);
    });
    PageRegistry::add(QStringLiteral("CreateCooperativePolicyScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new CreateCooperativePolicyScreen(parent);
    });
    // Built from one policy row under "policy" (the credit approvals and the credit review
    // open a policy this way).
    PageRegistry::add(QStringLiteral("CooperativePolicyDetailScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        // toMap() on a missing "policy" gives an empty map, so the screen is still built, only
        // without a row.
        return new CooperativePolicyDetailScreen(values.value(QStringLiteral("policy")).toMap(), parent);
    });
    PageRegistry::add(QStringLiteral("PartnershipPolicyOverridesScreen"),
                      [](const QVariantMap &values, QWidget *parent) -> QWidget * {
                          // The row must come under "partnership": the overrides screen takes the
                          // store name, the partnership id and the partnership's credit cap from
                          // it.
                          return new PartnershipPolicyOverridesScreen(values.value(QStringLiteral("partnership")).toMap(), parent);
                      });
}

} // namespace PageCatalogue
