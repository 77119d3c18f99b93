#include "screens/aggregator/finance/finance_page_links.h"

#include "navigation/page_flow.h"
#include "navigation/page_registry.h"
#include "navigation/unavailable_page.h"

namespace FinancePageLinks {

void pushRegistered(QWidget *opener, const QString &route, const QString &pageClass, const QVariantMap &values,
                    std::function<void(const QVariant &result)> onResult)
{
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
    return {{QStringLiteral("request"), request},
            {QStringLiteral("openApprovalOnLoad"), false},
            {QStringLiteral("audience"), QStringLiteral("cooperativeFinance")}};
}

} // namespace FinancePageLinks
