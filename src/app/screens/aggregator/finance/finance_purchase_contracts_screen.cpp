/*
 * Lists the facility's purchase contracts and opens the dialog that creates or edits one. A reload
 * in the base page calls loadRows, which reads contracts and settlements through loadData, stores
 * the ids of the contracts in use and returns the contract rows. buildCard then uses those ids to
 * decide between the locked line and the edit button, so the ids must be in place before the cards
 * are built. A saved dialog starts the same cycle again.
 */
#include "screens/aggregator/finance/finance_purchase_contracts_screen.h"

#include "screens/aggregator/finance/purchase_contract_dialog.h"
#include "services/app_state.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

namespace SR = SettlementRules;

} // namespace

FinancePurchaseContractsScreen::FinancePurchaseContractsScreen(QWidget *parent, AppState *state)
    : FinanceQueuePage(QStringLiteral("financePurchaseContractsScreen"), QStringLiteral("Purchase contracts"),
                       QStringLiteral("No active contracts yet"), state, parent)
{
    addFloatingButton(QStringLiteral("newContractButton"), QStringLiteral("add_card"), QStringLiteral("New contract"),
                      [this] { openContractDialog(); });
    // The first load starts here and not in the base constructor, because loadRows is pure virtual
    // there and this class's override cannot be reached until the base is built.
    reload();
}

QCoro::Task<ContractScreenData> FinancePurchaseContractsScreen::loadData(AppState *state)
{
    // Both reads run at once; either failing fails the load (after both have finished).
    QCoro::Task<QList<QVariantMap>> contractsRead = state->loadFacilityContracts();
    QCoro::Task<QList<QVariantMap>> settlementsRead = state->loadFacilitySettlements();
    ContractScreenData data;
    // The first failure is kept as a value instead of thrown, so the settlements read is still
    // awaited below.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        data.contracts = co_await std::move(contractsRead);
    });
    QList<QVariantMap> settlements;
    try {
        settlements = co_await std::move(settlementsRead);
    } catch (...) {
        // The contracts failure wins: if both reads fail, the caller gets that one and the
        // settlements error is dropped.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    data.usedContractIds = SR::usedContractIds(settlements);
    co_return data;
}

QCoro::Task<QList<QVariantMap>> FinancePurchaseContractsScreen::loadRows(AppState *state)
{
    QPointer<FinancePurchaseContractsScreen> self(this);
    // The load number must be taken before the wait. Read afterwards, it would be the newest
    // number and the check below would always pass. If load 4 is waiting when load 5 starts, 4 no
    // longer matches and m_usedIds stays untouched.
    const quint64 generation = loadCount();
    ContractScreenData data = co_await loadData(state);
    // The used ids belong to the load that read them; a replaced load leaves them alone.
    if (self && self->isCurrentLoad(generation))
        self->m_usedIds = data.usedContractIds;
    // The rows are returned even for a replaced load, since runLoad compares the number itself and
    // discards them. When loadData throws, m_usedIds keeps its old value, but the failed page has
    // no cards to use it.
    co_return data.contracts;
}

QWidget *FinancePurchaseContractsScreen::buildEmpty(QWidget *parent)
{
    return emptyState(parent, QStringLiteral("description"), QStringLiteral("No active contracts yet"),
                      QStringLiteral("Create a contract before pricing farmer batches."));
}

// Replaces the base card completely, so cardOf and onCardButton play no part on this page.
QWidget *FinancePurchaseContractsScreen::buildCard(const QVariantMap &row, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("contractCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *line = Kit::row(card, {14, 12, 10, 12}, 12);
    auto *icon = new QLabel(card);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("description"), 20, AppTheme::color(AppTheme::Color::primary)));
    // A radius of 20 on the fixed 40 by 40 label makes the background a full circle.
    icon->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %green100; border-radius: 20px; }")));
    line->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = Kit::column(nullptr, 3);
    QLabel *code = Kit::text(SR::raw(row.value(QStringLiteral("contract_code"))), {15, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain);
    code->setObjectName(QStringLiteral("contractCode"));
    texts->addWidget(code);
    // The price and the product form as stored.
    QLabel *price = cardLine(SR::contractPriceLine(row), QStringLiteral("contractPriceLine"), 13, AppTheme::Palette::slate500, card);
    AppTheme::setVerbatim(price);
    texts->addWidget(price);
    const QString form = SR::contractFormLine(row);
    if (!form.isEmpty()) {
        QLabel *formLine = cardLine(form, QStringLiteral("contractFormLine"), 13, AppTheme::Palette::slate500, card);
        AppTheme::setVerbatim(formLine);
        texts->addWidget(formLine);
    }
    // Locked and editable are asked separately, so a row for which both answers are no shows
    // neither the locked line nor the edit button.
    if (SR::isContractLocked(row, m_usedIds))
        texts->addWidget(cardLine(QStringLiteral("Locked — already used in a settlement"),
                                  QStringLiteral("contractLockedLine"), 13, AppTheme::Color::warningText, card));
    line->addLayout(texts, 1);

    if (SR::isContractEditable(row, m_usedIds)) {
        QToolButton *edit = iconButton(QStringLiteral("editContractButton"), QStringLiteral("Edit contract"),
                                       QStringLiteral("edit"), AppTheme::Color::primary, card);
        QPointer<FinancePurchaseContractsScreen> self(this);
        // The click handler keeps its own copy of the row, so the dialog gets the contract this
        // card was built from.
        connect(edit, &QToolButton::clicked, this, [self, row] {
            if (self)
                self->openContractDialog(row);
        });
        line->addWidget(edit, 0, Qt::AlignVCenter);
    }
    return card;
}

void FinancePurchaseContractsScreen::openContractDialog(std::optional<QVariantMap> contract)
{
    // The returned task is dropped on purpose of the void signature, and the coroutine runs on by
    // itself while the dialog is open.
    runContractDialog(std::move(contract));
}

QCoro::Task<> FinancePurchaseContractsScreen::runContractDialog(std::optional<QVariantMap> contract)
{
    // The page can be destroyed while the dialog is open, so after the wait it is reached only
    // through this guard.
    QPointer<FinancePurchaseContractsScreen> self(this);
    const bool saved = co_await PurchaseContractDialog::open(this, std::move(contract), appState());
    if (!self)
        co_return;
    // Sent for a cancelled dialog too, and before the reload, so listeners still see the old rows.
    Q_EMIT self->contractDialogClosed(saved);
    if (saved)
        self->refresh();
}
