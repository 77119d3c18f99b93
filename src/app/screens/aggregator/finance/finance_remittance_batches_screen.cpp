/*
 * Shows remittance batches as a queue of cards and offers two actions: approving a draft and
 * creating a batch. The base page takes its rows from loadRows() and the look of each row from
 * cardOf(), and a card's button comes back through onCardButton(). Creation waits for the list of
 * stores with unremitted deduction lines, asks for a store and a payment method in a dialog, and
 * then sends the create with a key kept by AppState. Approval and creation both end in
 * runAction(), which is given the call to make and the success text.
 */
#include "screens/aggregator/finance/finance_remittance_batches_screen.h"

#include "screens/aggregator/finance/finance_choices.h"
#include "services/app_state.h"
#include "services/finance/finance_queue_texts.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>


#include <memory>

namespace {

ResponsiveModalOptions remittanceModalOptions(const QString &title)
{
    return FinanceQueuePage::dialogOptions(title, QStringLiteral("account_balance"));
}

// A body with `content` above "Cancel" and the confirming button, which closes with true.
QWidget *remittanceDialogBody(ResponsiveModal *modal, QWidget *content, const QString &confirmText,
                              const QString &confirmName)
{
    return FinanceQueuePage::dialogBody(modal, QStringLiteral("remittanceDialogBody"), content, confirmText, confirmName);
}

} // namespace

// The first reload() is made here and not left to the base constructor, because loadRows() and
// cardOf() are virtual and reach this class's versions only once the base part is built.
FinanceRemittanceBatchesScreen::FinanceRemittanceBatchesScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financeRemittanceBatchesScreen"), QStringLiteral("Agrovert remittance"),
                       QStringLiteral("No remittance batches yet"), state, parent)
{
    // These stores are what runCreate() later waits for and offers as choices. The loader is set
    // before reload(), so it is in place for the first load.
    setSideList([this] { return appState()->loadUnremittedCreditDeductionStores(); });
    addFloatingButton(QStringLiteral("newBatchButton"), QStringLiteral("add"), QStringLiteral("New batch"),
                      [this] { createBatch(); });
    reload();
}

QCoro::Task<QList<QVariantMap>> FinanceRemittanceBatchesScreen::loadRows(AppState *state)
{
    return state->loadRemittanceBatches();
}

FinanceQueuePage::Card FinanceRemittanceBatchesScreen::cardOf(const QVariantMap &row) const
{
    // Only a draft gets a button text. Any other status leaves `button` empty, so the card carries
    // no "Approve" label.
    const bool draft = FinanceQueueTexts::batchStatus(row) == QLatin1String("draft");
    QString button;
    if (draft)
        button = QStringLiteral("Approve");
    return {QStringLiteral("account_balance"), QColor(AppTheme::Palette::green600), FinanceQueueTexts::batchTitle(row),
            FinanceQueueTexts::batchSubtitle(row), button, QStringLiteral("approveBatchButton")};
}

// The row and the button pointer are taken by value, since the coroutine can still be suspended
// after the caller's own copies are gone.
QCoro::Task<> FinanceRemittanceBatchesScreen::onCardButton(QVariantMap row, QPointer<QPushButton> button)
{
    QPointer<FinanceRemittanceBatchesScreen> self(this);
    // No confirmation: the press sends the approval.
    AppState *state = self->appState();
    const QString batchId = SettlementRules::raw(row.value(QStringLiteral("remittance_batch_id")));
    // The call holds the state and the id, not the screen, so it does not depend on the page
    // staying open while the approval is under way.
    std::function<QCoro::Task<>()> call = [state, batchId]() -> QCoro::Task<> { co_await state->approveRemittanceBatch(batchId); };
    co_await FinanceQueuePage::runAction(QPointer<FinanceQueuePage>(self.data()), button, call, QStringLiteral("Remittance batch approved."));
}

void FinanceRemittanceBatchesScreen::createBatch()
{
    runCreate();
}

// Runs from the press of "New batch" to the sent request: wait for the stores, show the dialog,
// fetch the key, create. The screen may be destroyed during each wait, so `self` is tested after
// the first two before anything of the page is used.
QCoro::Task<> FinanceRemittanceBatchesScreen::runCreate()
{
    QPointer<FinanceRemittanceBatchesScreen> self(this);
    const std::optional<QList<QVariantMap>> settled = co_await settledSideList();
    if (!self)
        co_return;
    // A failed store read opens nothing and says nothing (the list shows what went wrong).
    if (!settled)
        co_return;
    const QList<QVariantMap> stores = *settled;
    if (stores.isEmpty()) {
        showFinanceError(self, QStringLiteral("No unremitted deduction lines are available for batching."));
        co_return;
    }
    // The ids are the combo's values and keep the order of the stores; the labels are looked up by
    // id when the combo writes its entries.
    QStringList storeIds;
    QHash<QString, QString> storeLabels;
    for (const QVariantMap &store : stores) {
        const QString id = SettlementRules::raw(store.value(QStringLiteral("agrovet_store_id")));
        storeIds.append(id);
        storeLabels.insert(id, FinanceQueueTexts::storeEntry(store));
    }
    // The choices live outside the dialog because they are read after it has closed, when its
    // combo boxes can no longer be relied on. The builder and its handlers share this one map.
    auto chosen = std::make_shared<QVariantMap>();
    // Both entries start with the values the combos show first. A user who confirms without
    // touching a combo triggers no change signal, so without these lines the store and method
    // would be empty.
    chosen->insert(QStringLiteral("store"), storeIds.first());
    chosen->insert(QStringLiteral("method"), QStringLiteral("mpesa_b2b"));
    ResponsiveModal::BodyBuilder body = [storeIds, storeLabels, chosen](ResponsiveModal *modal) -> QWidget * {
        auto *fields = new QWidget;
        auto *column = Kit::column(fields, {0, 0, 0, 0}, 12);
        Kit::LabelledCombo store = Kit::labelledCombo(
            fields, QStringLiteral("storeChoice"), QStringLiteral("Agrovert store"), storeIds,
            [storeLabels](const QString &code) { return storeLabels.value(code); }, storeIds.first());
        Kit::LabelledCombo method = financeChoiceCombo(fields, QStringLiteral("remittanceMethodChoice"), QStringLiteral("Payment method"),
                                                       FinanceQueueTexts::remittanceMethods(), QStringLiteral("mpesa_b2b"));
        column->addWidget(store.box);
        column->addWidget(method.box);
        QComboBox *storeCombo = store.combo;
        QComboBox *methodCombo = method.combo;
        QObject::connect(storeCombo, &QComboBox::currentIndexChanged, fields, [chosen, storeCombo] {
            const QString code = Kit::comboValue(storeCombo);
            // An empty combo value is ignored, so the last real choice stays in the map.
            if (!code.isEmpty())
                chosen->insert(QStringLiteral("store"), code);
        });
        QObject::connect(methodCombo, &QComboBox::currentIndexChanged, fields, [chosen, methodCombo] {
            const QString code = Kit::comboValue(methodCombo);
            if (!code.isEmpty())
                chosen->insert(QStringLiteral("method"), code);
        });
        return remittanceDialogBody(modal, fields, QStringLiteral("Create"), QStringLiteral("createBatchButton"));
    };
    const std::optional<QVariant> closed =
        co_await DesktopModalHelper::showResponsiveModal(this, body, remittanceModalOptions(QStringLiteral("Create remittance batch")));
    // Without a result the dialog was not confirmed, and the method ends before a key is asked
    // for.
    if (!self || !closed)
        co_return;
    AppState *state = self->appState();
    const QString storeId = chosen->value(QStringLiteral("store")).toString();
    const QString method = chosen->value(QStringLiteral("method")).toString();
    // Made at the first confirmation for this store and method, reused by every retry.
    const QString key = state->remittanceIdempotencyKey(storeId, method);
    // The key is forgotten only after the create has returned. If the create throws, the second
    // line is skipped, so confirming the same store and method again sends the same key; after a
    // success the next batch for that pair starts without the old one.
    std::function<QCoro::Task<>()> call = [state, storeId, key, method]() -> QCoro::Task<> {
        co_await state->createRemittanceBatch(storeId, key, method);
        state->forgetRemittanceKey(storeId, method);
    };
    // No button is passed, because the confirming button belonged to the dialog, which has already
    // closed.
    co_await FinanceQueuePage::runAction(QPointer<FinanceQueuePage>(self.data()), QPointer<QPushButton>(),
                                         call, QStringLiteral("Remittance batch created."));
}
