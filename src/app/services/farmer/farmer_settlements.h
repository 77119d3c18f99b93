#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The farmer's cumulative paid harvest income (zero until the first refresh).
struct FarmerFinancialSummary
{
    double paidIncome = 0;

    friend bool operator==(const FarmerFinancialSummary &, const FarmerFinancialSummary &) = default;
};

// What one card of the settlement statement shows, worked out from one row of the view
// farmer_settlement_statement. Amounts are written in `currencyCode`.
struct SettlementCard
{
    QString status;     // the row's status with "_" as blanks
    bool paid = false;  // status exactly "paid": the payments mark in green, else a receipt in blue
    QString title;      // batch_id, else "Batch"
    QString body;       // the lines of the card's text
    QString amount;     // the net amount, empty when the row has none
    bool threeLine = false;

    static SettlementCard fromRow(const QVariantMap &row, const QString &currencyCode);
};

namespace SettlementText {

// A money value written with `places` decimals, rounded half away from zero on the
// shortest decimal text of the number (1.005 reads 1.01 at two places). A value that is
// not a number reads as 0.
QString fixedDecimals(const QVariant &value, int places);

} // namespace SettlementText
