/*
 * Turns loosely typed backend values into texts, maps, lists and Money, and sends remote procedure
 * calls. The text and amount readers test for presence before anything else, so absent and null
 * values take the same path, and the variants with a fallback build on that test. Amounts have two
 * readings: the strict one throws on a present value that is not a number, the lenient one gives
 * none. Nothing is kept between calls; rpc asks for the backend client each time.
 */
#include "services/finance/finance_values.h"

#include "platform/backend/supabase_client.h"
#include "services/dispatch/dispatch_history_view.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "services/finance/cooperative_policy_service.h"
#include "utils/state_error.h"
#include "utils/variant_maps.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace FinanceValues {

bool present(const QVariant &value)
{
    return policyValuePresent(value);
}

std::optional<QString> text(const QVariant &value)
{
    if (!present(value))
        return std::nullopt;
    return policyValueText(value);
}

std::optional<QString> trimmedText(const QVariant &value)
{
    if (!present(value))
        return std::nullopt;
    return policyValueText(value).trimmed();
}

// An empty text counts as present, so it is returned as it is and does not give way to the
// fallback.
QString textOr(const QVariant &value, const QString &fallback)
{
    return present(value) ? policyValueText(value) : fallback;
}

QString trimmedOrEmpty(const QVariant &value)
{
    return present(value) ? policyValueText(value).trimmed() : QString();
}

QString firstTextOr(const QVariantMap &row, std::initializer_list<const char *> keys, const QString &fallback)
{
    for (const char *key : keys) {
        // The empty fallback makes absent, null and empty texts alike, so each of them passes on
        // to the next key. A text of blanks is not empty and is taken.
        const QString text = textOr(row.value(QLatin1String(key)), QString());
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

std::optional<QVariantMap> object(const QVariant &value)
{
    if (value.typeId() == QMetaType::QJsonValue) {
        const QJsonValue json = value.toJsonValue();
        if (json.isObject())
            return json.toObject().toVariantMap();
        return std::nullopt;
    }
    return VariantMaps::asMap(value);
}

std::optional<QVariantList> list(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: return value.toList();
    case QMetaType::QJsonArray: return value.toJsonArray().toVariantList();
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isArray())
            return json.toArray().toVariantList();
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

bool isNumber(const QVariant &value)
{
    // Money has no case of its own in the switch below, so it is recognised by its meta type.
    // Numeric texts and booleans end in the default and are not numbers.
    if (value.metaType() == QMetaType::fromType<Money>())
        return true;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    case QMetaType::QJsonValue: return value.toJsonValue().isDouble();
    default: return false;
    }
}

std::optional<Money> strictAmount(const QVariant &value, const QString &what)
{
    if (!present(value))
        return std::nullopt;
    if (!isNumber(value))
        throw StateError(what + QStringLiteral(" is not a number."));
    const std::optional<Money> read = Money::fromVariant(value);
    // A value of a numeric type that Money cannot read also throws, so it cannot pass for a
    // missing one.
    if (!read)
        throw StateError(what + QStringLiteral(" is not a number."));
    return read;
}

Money strictAmountOr(const QVariant &value, Money fallback, const QString &what)
{
    return strictAmount(value, what).value_or(fallback);
}

std::optional<Money> amount(const QVariant &value)
{
    if (!present(value))
        return std::nullopt;
    return Money::fromVariant(value);
}

// The fallback covers unreadable values as well as missing ones, unlike strictAmountOr, which
// throws for the former.
Money amountOr(const QVariant &value, Money fallback)
{
    return amount(value).value_or(fallback);
}

QVariant moneyVariant(Money amount)
{
    return amount.toJson().toVariant();
}

QDateTime rowTime(const QVariantMap &row)
{
    const QString stamp = textOr(row.value(QStringLiteral("created_at")), QString());
    if (const std::optional<QDateTime> parsed = DispatchHistoryView::parseTimestamp(stamp))
        return *parsed;
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// The arguments are taken by value because the coroutine can still be suspended when the caller's
// own strings are gone.
QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    QJsonValue result = co_await client.rpc(name, params);
    co_return result;
}

} // namespace FinanceValues
