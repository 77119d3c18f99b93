// The cooperative finance pages.
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/finance/finance_credit_approvals_screen.h"
#include "screens/aggregator/finance/finance_credit_disputes_screen.h"
#include "screens/aggregator/finance/finance_guarantee_shortfalls_screen.h"
#include "screens/aggregator/finance/finance_legacy_credit_attribution_screen.h"
#include "screens/aggregator/finance/finance_purchase_contracts_screen.h"
#include "screens/aggregator/finance/finance_remittance_batches_screen.h"
#include "screens/aggregator/finance/finance_settlement_adjustments_screen.h"
#include "screens/aggregator/finance/finance_settlements_screen.h"
#include "screens/aggregator/finance/finance_workspace_screen.h"

namespace PageCatalogue {

// Maps page class names to factories, nine in all. The key is plain text that must match the name
// an opener passes to the registry. The compiler does not check it, so renaming a class without
// its key, or the callers' strings, breaks the lookup.
void registerFinancePages()
{
    // The values map is left unnamed here and in the factories below: these pages take no opening
    // values, so whatever an opener passes is dropped.
    PageRegistry::add(QStringLiteral("FinanceWorkspaceScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceWorkspaceScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FinanceSettlementsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceSettlementsScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FinanceSettlementAdjustmentsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceSettlementAdjustmentsScreen(parent);
    });
    // No AppState is passed, so the constructor's null default applies and the queue page base
    // falls back to AppState::instance().
    PageRegistry::add(QStringLiteral("FinancePurchaseContractsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinancePurchaseContractsScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FinanceCreditApprovalsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceCreditApprovalsScreen(parent);
    });
    // As with the purchase contracts, the second constructor argument is left at its null default.
    // A page that needs another state has to be constructed directly, not through the registry.
    PageRegistry::add(QStringLiteral("FinanceLegacyCreditAttributionScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceLegacyCreditAttributionScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FinanceCreditDisputesScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceCreditDisputesScreen(parent);
    });
    PageRegistry::add(QStringLiteral("FinanceGuaranteeShortfallsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceGuaranteeShortfallsScreen(parent);
    });
    // The new page belongs to the given parent by Qt's parent rule. With a null parent, whoever
    // asked for the page owns it.
    PageRegistry::add(QStringLiteral("FinanceRemittanceBatchesScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new FinanceRemittanceBatchesScreen(parent);
    });
}

} // namespace PageCatalogue
