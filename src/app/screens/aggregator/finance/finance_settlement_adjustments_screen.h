#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

class AppState;

// The pending settlement adjustments. "Review" opens the decision: approve the deduction or
// reject the request, with an optional finance note; the dialog's button is disabled while
// the decision is sent and the dialog stays open with what was chosen when it fails.
class FinanceSettlementAdjustmentsScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinanceSettlementAdjustmentsScreen(QWidget *parent = nullptr, AppState *state = nullptr);

    void reviewAdjustment(const QVariantMap &row);

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    Card cardOf(const QVariantMap &row) const override;
    QCoro::Task<> onCardButton(QVariantMap row, QPointer<QPushButton> button) override;

private:
    static QCoro::Task<> decide(QPointer<FinanceSettlementAdjustmentsScreen> page, QPointer<QWidget> dialog,
                                QPointer<QPushButton> button, QString adjustmentId, QString note, bool approve);
};
