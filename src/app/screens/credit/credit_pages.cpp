// The input-credit pages: the operator's credit request queue and the review page of one
// request with its dialogs, and the farmer's credit ledger.
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/credit/agrovet_financing_screen.h"
#include "screens/credit/credit_counter_offer_dialog.h"
#include "screens/credit/credit_pickup_dialog.h"
#include "screens/credit/credit_request_detail_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "screens/credit/credit_requests_screen.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerCreditPages()
{
    // "/agrovet/credits", "/agrovet/orders", the credit requests tab and desktop view.
    PageRegistry::add(QStringLiteral("CreditRequestsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        auto *queue = new CreditRequestsScreen(AppState::instance(), parent);
        CreditPickupFlow::attachToQueue(queue, AppState::instance());
        CreditRequestDetailScreen::followQueueReviews(queue);
        return queue;
    });
    // "/agrovet_financing" with its app bar, and the farmer workstation's credit ledger view.
    PageRegistry::add(QStringLiteral("AgrovetFinancingScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new AgrovetFinancingScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    // The pickup verification dialog: the sidebar's "Verify Pickup OTP" and the review
    // screen's pickup card.
    CreditPickupFlow::installHandlers();
    // The review screen's "Counter-Offer": the counter-offer dialog, answering with the
    // request as saved.
    CreditReviewDialogs::handlers().counterOffer = [](QWidget *parent, AppState &state, QVariantMap request,
                                                      bool cooperativeFinanceReview) {
        return CreditCounterOfferDialog::openFor(parent, state, std::move(request), cooperativeFinanceReview);
    };
    // The review page of one credit request: "request" (the map), "openApprovalOnLoad" and
    // "audience" ("agrovetOperator" or "cooperativeFinance").
    PageRegistry::add(QStringLiteral("CreditRequestDetailScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new CreditRequestDetailScreen(AppState::instance(), values.value(QStringLiteral("request")).toMap(),
                                             values.value(QStringLiteral("openApprovalOnLoad")).toBool(),
                                             CreditRequestDetailRules::audienceFromValue(values.value(QStringLiteral("audience"))),
                                             parent);
    });
}

} // namespace PageCatalogue
