#pragma once

#include "screens/aggregator/finance/finance_queue_page.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

class AppState;

// Draws on the guarantee reserve: pending shortfalls are approved after a confirmation,
// always under the key "guarantee:" + the shortfall id; "Request shortfall" asks for a draw
// against an unpaid disbursed financing record, at most that record's unpaid balance.
class FinanceGuaranteeShortfallsScreen : public FinanceQueuePage
{
    Q_OBJECT
public:
    explicit FinanceGuaranteeShortfallsScreen(QWidget *parent = nullptr, AppState *state = nullptr);

    void requestShortfall();

protected:
    QCoro::Task<QList<QVariantMap>> loadRows(AppState *state) override;
    Card cardOf(const QVariantMap &row) const override;
    // The card's "Approve".
    QCoro::Task<> onCardButton(QVariantMap row, QPointer<QPushButton> button) override;

private:
    QCoro::Task<> runRequest();
};
