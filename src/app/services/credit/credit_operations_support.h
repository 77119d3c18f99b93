#pragma once

// Helpers shared by the approval, pickup and repayment operations of AppStateCredit.

#include "l10n/money.h"
#include "services/agrovet/app_state_agrovet_operator.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <exception>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcCreditOps)

namespace CreditOps {

// Holds a request id in the in-flight set for the life of one operation.
class InFlight
{
public:
    InFlight(QSet<QString> &set, QString id) : m_set(set), m_id(std::move(id)) { m_set.insert(m_id); }
    ~InFlight() { m_set.remove(m_id); }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    QSet<QString> &m_set;
    QString m_id;
};

// The queue record whose id or request_id is `requestId`.
std::optional<InputCreditRequest> findQueueEntry(const AppStateAgrovetOperator &state, const QString &requestId);
// The local time as ISO-8601 text without a zone, as credit rows carry it.
QString localNowText();
// True for a failure of the connection (the backend may or may not have applied the write),
// false for an answer of the backend that refused it.
bool isTransportFailure(const std::exception_ptr &error);
// The error's text with its first "Exception: " removed.
QString userText(const std::exception_ptr &error);
// The lower-cased approval_status, else status.
QString approvalStateOf(const QVariantMap &row);
// An "ORD-" order number.
bool isOrderEntry(const QVariantMap &entry);
// The request's cart_items, else items.
QVariantList cartLinesOf(const QVariantMap &entry);
Money amountOr(const QVariant &value, Money fallback);
// A positive amount of the value, else the fallback.
Money positiveOr(const QVariant &value, Money fallback);
// The value as a JSON number (an integer when whole).
QJsonValue json(Money amount);

} // namespace CreditOps
