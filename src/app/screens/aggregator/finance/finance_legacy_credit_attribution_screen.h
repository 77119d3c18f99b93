#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

class AppState;

// Historic agrovet credits given outside any cooperative policy that may be brought under
// the active one. "Review" asks for the board resolution's reference and a reason (at
// least three characters) before the permanent attribution is sent.
class FinanceLegacyCreditAttributionScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinanceLegacyCreditAttributionScreen(QWidget *parent = nullptr, AppState *state = nullptr);

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    Card cardOf(const QVariantMap &row) const override;
    // The card's "Review": attributes the credit.
    QCoro::Task<> onCardButton(QVariantMap row, QPointer<QPushButton> button) override;
};
