#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

// One input-credit request of the operator's queue: a string-keyed map shared by every
// holder. Copies of an InputCreditRequest refer to the same map, so a change made
// through one (an approval, a disbursement) shows in the queue and in every screen at once.
class InputCreditRequest
{
public:
    explicit InputCreditRequest(QVariantMap fields = {});

    QVariant value(const QString &key) const { return m_fields->value(key); }
    void insert(const QString &key, const QVariant &value) { m_fields->insert(key, value); }
    const QVariantMap &fields() const { return *m_fields; }
    QVariantMap &fields() { return *m_fields; }
    // Whether both refer to the same shared map.
    bool isSameRecord(const InputCreditRequest &other) const { return m_fields == other.m_fields; }

private:
    std::shared_ptr<QVariantMap> m_fields;
};

// The rules that turn the backend's credit-request rows into queue maps: the summary
// procedure's rows, the financing table's rows grouped per order (the fallback) and the
// cooperative policy rows that only the policy merge knows. Pure functions.
namespace AgrovetCreditQueue {

// "Limit Exceeded" when nothing is available or the request needs more than is available;
// else by the score and the share of the available limit the request uses: "Low Risk"
// (score from 700, at most 70 %), "Medium Risk" (from 600, at most 90 %), "High Risk".
QString riskLevel(qint64 creditScore, Money availableLimit, Money requestTotal);

// A list value as trimmed texts (empty ones dropped); any other value as its trimmed
// text in a one-element list; empty for an absent or blank value.
QStringList noteValues(const QVariant &value);

// One row of the summary procedure as a queue map.
QVariantMap fromSummaryRow(const QVariantMap &row);

// The financing table's rows (newest first) grouped by order_id, else id, else the empty
// text, one queue map per group in the order of its first row. These rows carry no
// farmer figures, so the entries hold none: no KYC status, no land, no harvest, and the
// limits, score, tier and risk that the summary rules give for that.
QList<QVariantMap> fromTableRows(const QList<QVariantMap> &rows);

// A pending policy row that no queue entry matches, as the reduced queue map; `lines`
// are the row's cart lines (left out when empty).
QVariantMap fromUnmatchedPolicyRow(const QVariantMap &row, const QString &financingId,
                                   const QList<QVariantMap> &lines);

} // namespace AgrovetCreditQueue
