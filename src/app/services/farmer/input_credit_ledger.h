#pragma once

#include <QtCore/QDate>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

struct InputCreditLog;

// The farmer's input-credit ledger as the session keeps it: text-keyed maps, built either
// from the device record or from the backend's agrovet financing rows.
namespace InputCreditLedger {

QVariantMap fromStored(const InputCreditLog &log);
InputCreditLog toStored(const QVariantMap &entry);

// True when the row belongs to a cooperative policy: CooperativePolicyService::isPolicyScopedFinancingRow.
bool isPolicyScopedRow(const QJsonObject &row);
// The row's own cart lines: CooperativePolicyService::cartItemsFromFinancingRow.
QVariantList cartItemsFromRow(const QJsonObject &row, const QString &financingId);

struct Result {
    QVariantList entries;
    // The remaining balance of the disbursed entries (0 when none).
    double disbursedOutstanding = 0;
};

// Rows newest first. Rows sharing a non-empty "order_id" form one order entry (skipped
// when any row is policy scoped); the others give one entry each (skipped when policy
// scoped). `today` dates a row without "issued_at".
Result fromFinancingRows(const QList<QJsonObject> &rows, const QDate &today);

} // namespace InputCreditLedger
