#pragma once

// Helpers shared by the approval, pickup and repayment operations of AppStateCredit.

#include "services/agrovet/app_state_agrovet_operator.h"
#include "utils/money.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcCreditOps)

namespace CreditOps {

// One row update of a financing write: the rows where `column` equals `value` get `values`.
struct RowWrite {
    QString column;
    QString value;
    QJsonObject values;
};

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
// The kind of the error for a log line: its class ("PostgrestException", "NetworkException",
// "StateError", ...), "std::exception" for another standard error, "unknown" otherwise.
QString errorTypeName(const std::exception_ptr &error);
// The lower-cased approval_status, else status.
QString approvalStateOf(const QVariantMap &row);
// An "ORD-" order number.
bool isOrderEntry(const QVariantMap &entry);
// An entry with an order id whose lines are two or more financing rows of their own (a
// store checkout writes one row per cart line under its checkout reference).
bool spansSeveralRows(const QVariantMap &entry);
// Whether a decision on the entry writes every row of its order rather than the entry's
// own row: an "ORD-" order, or an entry that spans several rows.
bool decidesByOrder(const QVariantMap &entry);
// The request's cart_items, else items.
QVariantList cartLinesOf(const QVariantMap &entry);
Money amountOr(const QVariant &value, Money fallback);
// The request's units: its positive quantity, else the sum of its cart lines' quantities,
// else 1 (queue entries of the summary procedure carry their units only on the lines).
Money requestUnitsOf(const QVariantMap &entry);
// A positive amount of the value, else the fallback.
Money positiveOr(const QVariant &value, Money fallback);
// The value as a JSON number (an integer when whole).
QJsonValue json(Money amount);

} // namespace CreditOps

// Backend reads and writes that the approval and the pickup share.
namespace CreditApproval {

// The farmer's phone and the store's name for a financing reference; the phone is empty
// when the backend gave none or a masked one.
struct FarmerContact {
    QString phone;
    QString storeName;
};
// get_farmer_phone_for_otp; throws what the procedure throws.
QCoro::Task<FarmerContact> lookUpFarmer(QString reference);
// The scope columns of the financing row behind a reference; throws what the read throws.
QCoro::Task<std::optional<QVariantMap>> readScopeFlags(QString reference);

} // namespace CreditApproval
