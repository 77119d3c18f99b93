#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>

#include <optional>

class AppState;

// What the contract list loads in one go: the contract rows, newest first, and the ids of
// the contracts at least one settlement is priced against.
struct ContractScreenData {
    QList<QVariantMap> contracts;
    QSet<QString> usedContractIds;
};

// The facility's purchase contracts. A contract no settlement uses may be edited while it
// is active; once a settlement uses it the card says it is locked. "New contract" opens
// the contract dialog; only a saved contract reloads the list.
class FinancePurchaseContractsScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinancePurchaseContractsScreen(QWidget *parent = nullptr, AppState *state = nullptr);

    // Reads the contracts and the settlements together; fails when either read fails.
    static QCoro::Task<ContractScreenData> loadData(AppState *state);
    const QSet<QString> &usedContractIds() const { return m_usedIds; }

    void refresh() { reload(); }
    // Opens the contract dialog: a new contract without `contract`, else that one.
    void openContractDialog(std::optional<QVariantMap> contract = std::nullopt);

Q_SIGNALS:
    // A contract dialog opened by this screen closed (saved or not).
    void contractDialogClosed(bool saved);

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    QWidget *buildCard(const QVariantMap &row, QWidget *parent) override;
    QWidget *buildEmpty(QWidget *parent) override;

private:
    QCoro::Task<> runContractDialog(std::optional<QVariantMap> contract);

    QSet<QString> m_usedIds;
};
