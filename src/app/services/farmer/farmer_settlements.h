#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The farmer's cumulative paid harvest income: none until a refresh has read it (no row, no
// value, another role, offline or a failed read leave it unread, never a made-up 0).
struct FarmerFinancialSummary
{
    std::optional<double> paidIncome;

    friend bool operator==(const FarmerFinancialSummary &, const FarmerFinancialSummary &) = default;
};

// What one card of the settlement statement shows, worked out from one row of the view
// farmer_settlement_statement. Amounts are written "KES" and two decimals, as the view
// returns them (not converted).
struct SettlementCard
{
    QString status;     // the row's status with blanks for "_" ("paid", "awaiting pricing")
    bool paid = false;  // status exactly "paid": the payments mark in green, else a receipt in blue
    QString title;      // batch_id, else "Batch"
    QString body;       // the lines of the card's text
    QString amount;     // the net amount, empty when the row has none
    bool threeLine = false;

    static SettlementCard fromRow(const QVariantMap &row);
};

