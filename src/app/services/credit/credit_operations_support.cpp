/*
 * Turns loosely typed credit rows and caught exceptions into the plain answers that credit
 * operations branch on. Row values are read through FinanceValues, so absent fields become empty
 * text, empty lists or a fallback amount. The cart lines feed both the unit count and the test for
 * several financing rows, and that test joins the order number check to settle whether a decision
 * covers a whole order. Errors are sorted by rethrowing the stored exception and seeing which
 * handler takes it. The functions keep no state of their own.
 */
#include "services/credit/credit_operations_support.h"

#include "platform/backend/backend_errors.h"
#include "platform/clock.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "utils/state_error.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

Q_LOGGING_CATEGORY(lcCreditOps, "kavendu.credit.operations")

namespace CreditOps {

std::optional<InputCreditRequest> findQueueEntry(const AppStateAgrovetOperator &state, const QString &requestId)
{
    const QString id = requestId.trimmed();
    // A blank id stops here, since it could otherwise equal the empty text read from a record that
    // lacks one of the two id fields.
    if (id.isEmpty())
        return std::nullopt;
    for (const InputCreditRequest &record : state.operatorCreditRequestRecords()) {
        if (FinanceValues::trimmedOrEmpty(record.value(QStringLiteral("id"))) == id
            || FinanceValues::trimmedOrEmpty(record.value(QStringLiteral("request_id"))) == id)
            return record;
    }
    return std::nullopt;
}

QString localNowText()
{
    return Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The pointer must not be null, because rethrowing a null exception_ptr is undefined; callers test
// it first.
bool isTransportFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (const ReplyTooLargeException &) {
        // Whatever the write did, the client could not read the answer.
        return true;
    } catch (...) {
    }
    return false;
}

QString userText(const std::exception_ptr &error)
{
    QString text = FinanceErrors::errorText(error);
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    // 11 is the length of the text searched for, so the two must change together. "Exception: no
    // route" becomes "no route".
    if (at >= 0)
        text.remove(at, 11);
    return text.trimmed();
}

QString errorTypeName(const std::exception_ptr &error)
{
    // Null is accepted here, unlike in isTransportFailure, and must be caught before the rethrow
    // below.
    if (!error)
        return QStringLiteral("unknown");
    try {
        // Handlers are tried from top to bottom, so a general type such as std::exception has to
        // stay below the specific ones or it would take the errors derived from it.
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return QStringLiteral("NetworkException");
    } catch (const ReplyTooLargeException &) {
        return QStringLiteral("ReplyTooLargeException");
    } catch (const PostgrestException &) {
        return QStringLiteral("PostgrestException");
    } catch (const AuthException &) {
        return QStringLiteral("AuthException");
    } catch (const StorageException &) {
        return QStringLiteral("StorageException");
    } catch (const FunctionsException &) {
        return QStringLiteral("FunctionsException");
    } catch (const BackendException &) {
        return QStringLiteral("BackendException");
    } catch (const StateError &) {
        return QStringLiteral("StateError");
    } catch (const std::exception &) {
        return QStringLiteral("std::exception");
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

QString approvalStateOf(const QVariantMap &row)
{
    QString state = FinanceValues::trimmedOrEmpty(row.value(QStringLiteral("approval_status")));
    if (state.isEmpty())
        state = FinanceValues::trimmedOrEmpty(row.value(QStringLiteral("status")));
    return state.toLower();
}

// The match is case-sensitive and only at the start, so "ord-12" does not count.
bool isOrderEntry(const QVariantMap &entry)
{
    return FinanceValues::textOr(entry.value(QStringLiteral("order_id")), QString()).startsWith(QStringLiteral("ORD-"));
}

bool spansSeveralRows(const QVariantMap &entry)
{
    if (FinanceValues::trimmedOrEmpty(entry.value(QStringLiteral("order_id"))).isEmpty())
        return false;
    // A set, so lines that share a financing row count once: ids A, A, B make two rows and give
    // true, while A, A make one and give false. Lines whose id does not look like a financing id
    // are passed over.
    QSet<QString> rows;
    for (const QVariant &line : cartLinesOf(entry)) {
        const std::optional<QVariantMap> map = FinanceValues::object(line);
        const QString id = map ? FinanceValues::trimmedOrEmpty(map->value(QStringLiteral("id"))) : QString();
        if (CooperativePolicyService::looksLikeFinancingUuid(id))
            rows.insert(id);
    }
    return rows.size() > 1;
}

bool decidesByOrder(const QVariantMap &entry)
{
    return isOrderEntry(entry) || spansSeveralRows(entry);
}

QVariantList cartLinesOf(const QVariantMap &entry)
{
    std::optional<QVariantList> lines = FinanceValues::list(entry.value(QStringLiteral("cart_items")));
    // Hangs on whether cart_items gave a list at all, not on whether that list has lines.
    if (!lines)
        lines = FinanceValues::list(entry.value(QStringLiteral("items")));
    return lines.value_or(QVariantList());
}

Money amountOr(const QVariant &value, Money fallback)
{
    return FinanceValues::amountOr(value, fallback);
}

// Zero, negative and unreadable values all lead to the fallback.
Money positiveOr(const QVariant &value, Money fallback)
{
    const std::optional<Money> amount = FinanceValues::amount(value);
    return amount && amount->isPositive() ? *amount : fallback;
}

Money requestUnitsOf(const QVariantMap &entry)
{
    const Money own = positiveOr(entry.value(QStringLiteral("quantity")), Money());
    if (own.isPositive())
        return own;
    // Lines with quantities 2 and 3 and no quantity on the request give 5; a line without a
    // readable quantity adds nothing.
    Money sum;
    for (const QVariant &line : cartLinesOf(entry))
        if (const std::optional<QVariantMap> map = FinanceValues::object(line))
            sum += amountOr(map->value(QStringLiteral("quantity")), Money());
    return sum.isPositive() ? sum : Money::fromWhole(1);
}

QJsonValue json(Money amount)
{
    return amount.toJson();
}

} // namespace CreditOps
