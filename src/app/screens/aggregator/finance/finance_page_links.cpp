/*
 * Opens pages of other areas by class name and reads the season policy a page needs before it is
 * opened. pushRegistered hands PageFlow a builder that tries the page registry first and falls
 * back to UnavailablePage.
 */
#include "screens/aggregator/finance/finance_page_links.h"

#include "navigation/page_flow.h"
#include "navigation/page_registry.h"
#include "navigation/unavailable_page.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "utils/awaited.h"

namespace FinancePageLinks {

void pushRegistered(QWidget *opener, const QString &route, const QString &pageClass, const QVariantMap &values,
                    std::function<void(const QVariant &result)> onResult)
{
    // The builder holds its own copies of the route, class name and values, so it does not depend
    // on the caller's arguments staying alive.
    PageFlow::push(
        opener, route,
        [route, pageClass, values](QWidget *parent) -> QWidget * {
            if (QWidget *page = PageRegistry::build(pageClass, values, parent))
                return page;
            return new UnavailablePage(route, pageClass, parent);
        },
        std::move(onResult));
}

QVariantMap creditReviewValues(const QVariantMap &request)
{
    // The request map sits whole under one key instead of being merged, so its own keys cannot
    // collide with the two settings.
    return {{QStringLiteral("request"), request},
            {QStringLiteral("openApprovalOnLoad"), false},
            {QStringLiteral("audience"), QStringLiteral("cooperativeFinance")}};
}

// policyId is taken by value because a coroutine keeps its own copy across the wait. The log
// category is only a reference, so it must outlive the lookup.
QCoro::Task<std::optional<QVariantMap>> seasonPolicyToOpen(QString policyId, const QLoggingCategory &log)
{
    std::optional<QVariantMap> policy;
    const std::exception_ptr failure = co_await Awaited::failureOf(CooperativePolicyService::policyById(policyId), policy);
    if (failure)
        qCWarning(log).noquote() << "Season policy lookup failed:" << FinanceErrors::errorText(failure);
    co_return policy;
}

} // namespace FinancePageLinks
