#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

class AppState;

// The agrovet remittance batches: a draft batch is approved by its button, and
// "New batch" bundles one store's unremitted deduction lines with a payment method. The
// creation key is made once per store and method and reused by every retry until a
// create succeeds, so a retry after a lost reply never makes a second batch.
class FinanceRemittanceBatchesScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinanceRemittanceBatchesScreen(QWidget *parent = nullptr, AppState *state = nullptr);

    void createBatch();

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    Card cardOf(const QVariantMap &row) const override;
    // The card's "Approve".
    QCoro::Task<> onCardButton(QVariantMap row, QPointer<QPushButton> button) override;

private:
    QCoro::Task<> runCreate();
};
