#pragma once

#include "utils/money.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <optional>

// How the finance operations read the values of backend rows (string-keyed maps made from
// JSON) and write the amounts they compute. Amounts never pass through binary floating
// point: a number is read from its shortest decimal text into Money, and a computed amount
// is written back as the JSON number whose text is exactly the amount (moneyVariant).
namespace FinanceValues {

// Neither absent nor JSON null.
bool present(const QVariant &value);
// The value's text form (a number in its shortest form, true/false); none when absent or
// null. Not trimmed.
std::optional<QString> text(const QVariant &value);
// The text form trimmed; none when absent or null.
std::optional<QString> trimmedText(const QVariant &value);
// The text form, or `fallback` when absent or null.
QString textOr(const QVariant &value, const QString &fallback);
// The text form trimmed, or the empty text.
QString trimmedOrEmpty(const QVariant &value);
// The text form of the first of `keys` whose text is not empty, or `fallback`.
QString firstTextOr(const QVariantMap &row, std::initializer_list<const char *> keys, const QString &fallback);

// An object (a map) or none.
std::optional<QVariantMap> object(const QVariant &value);
// A list or none.
std::optional<QVariantList> list(const QVariant &value);
bool isNumber(const QVariant &value);

// A numeric column that must be a number when present: none when absent or null; a
// StateError naming `what` when present but not a number (a text, a list...).
std::optional<Money> strictAmount(const QVariant &value, const QString &what);
Money strictAmountOr(const QVariant &value, Money fallback, const QString &what);
// A number or a numeric text; none for anything else.
std::optional<Money> amount(const QVariant &value);
Money amountOr(const QVariant &value, Money fallback);

// The exact JSON-friendly number for an amount: an integer when whole, else the double
// whose shortest text is the amount's text (Money::fromVariant reads it back exactly).
QVariant moneyVariant(Money amount);

// A row's "created_at" as an ISO 8601 time; a missing or unreadable value is the start
// of the epoch, so such rows sort as the oldest.
QDateTime rowTime(const QVariantMap &row);

// A remote procedure of the process's backend client (a StateError before anything is
// sent when there is none).
QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params);

} // namespace FinanceValues
