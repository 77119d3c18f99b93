// The input-credit pages: the agrovet operator's credit request queue and the farmer's
// credit ledger.
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/credit/agrovet_financing_screen.h"
#include "screens/credit/credit_request_detail_screen.h"
#include "screens/credit/credit_requests_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerCreditPages()
{
    // "/agrovet/credits", "/agrovet/orders", the credit requests tab and desktop view.
    PageRegistry::add(QStringLiteral("CreditRequestsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new CreditRequestsScreen(AppState::instance(), parent);
    });
    // "/agrovet_financing" with its app bar, and the farmer workstation's credit ledger view.
    PageRegistry::add(QStringLiteral("AgrovetFinancingScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new AgrovetFinancingScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // The review page of one credit request: "request" (the map), "openApprovalOnLoad" and
    // "audience" ("agrovetOperator" or "cooperativeFinance").
    PageRegistry::add(QStringLiteral("CreditRequestDetailScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new CreditRequestDetailScreen(AppState::instance(), values.value(QStringLiteral("request")).toMap(),
                                             values.value(QStringLiteral("openApprovalOnLoad")).toBool(),
                                             CreditRequestDetailRules::audienceFromValue(values.value(QStringLiteral("audience"))),
                                             parent);
    });
    CreditRequestDetailScreen::setOpensFromQueue(true);
}

} // namespace PageCatalogue
