#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

class AppState;

// The open disputes against policy credit deductions. "Resolve" asks for resolution notes
// (at least three characters) and whether the dispute is upheld (the deduction reversed and
// the settlement restored) or rejected.
class FinanceCreditDisputesScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinanceCreditDisputesScreen(QWidget *parent = nullptr, AppState *state = nullptr);

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    Card cardOf(const QVariantMap &row) const override;
    // The card's "Resolve".
    QCoro::Task<> onCardButton(QVariantMap row, QPointer<QPushButton> button) override;
};
