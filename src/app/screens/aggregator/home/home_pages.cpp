/*
 * Registers three page factories, keyed by string, that each build a screen on the shared AppState
 * and give it the caller's parent. It also fills the intake widgets' custody history slot with a
 * coroutine that finds a batch by id and opens its dialog.
 */
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/aggregator/home/aggregator_intake_screen.h"
#include "screens/aggregator/home/batch_custody_history_dialog.h"
#include "screens/aggregator/home/batch_management_screen.h"
#include "screens/aggregator/home/owner_coffee_custody_screen.h"
#include "services/app_state.h"
#include "widgets/intake/intake_slots.h"

namespace {

// The workstation's recent deliveries open the history of a batch this device holds.
QCoro::Task<> homeOpenCustodyHistory(QWidget *context, QString batchId)
{
    AppState &state = AppState::instance();
    // An id that matches no held batch ends the coroutine without opening anything. Returning
    // right after the awaited dialog also keeps the loop from stepping on through a list that may
    // have changed meanwhile.
    for (const BatchItem &batch : state.batches()) {
        if (batch.batchId == batchId) {
            co_await BatchCustodyHistoryDialog::show(context, state, batch);
            co_return;
        }
    }
}

} // namespace

namespace PageCatalogue {

void registerHomePages()
{
    // A caller that leaves out "embedded" gets false, since an absent key yields an invalid
    // QVariant.
    PageRegistry::add(QStringLiteral("AggregatorIntakeScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new AggregatorIntakeScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    PageRegistry::add(QStringLiteral("OwnerCoffeeCustodyScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new OwnerCoffeeCustodyScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("BatchManagementScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new BatchManagementScreen(AppState::instance(), values.value(QStringLiteral("embedded")).toBool(), parent);
    });
    IntakeSlots::custodyHistory() = homeOpenCustodyHistory;
}

} // namespace PageCatalogue
