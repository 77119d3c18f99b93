// The cooperative finance pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/finance/finance_settlements_screen.h"
#include "screens/aggregator/finance/finance_workspace_screen.h"

namespace PageCatalogue {

void registerFinancePages()
{
    PageRegistry::add(QStringLiteral("FinanceWorkspaceScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceWorkspaceScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FinanceSettlementsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceSettlementsScreen(parent);
    });
}

} // namespace PageCatalogue
