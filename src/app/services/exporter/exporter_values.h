#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// How the exporter screens read the values of the backend's rows: every key may be
// missing or null, numbers show as the backend sent them (an integer without decimals,
// a real number with its decimals), and nothing is rounded unless a screen says so.
namespace ExporterValues {

// The plain text form: "" for a missing or null value; integers without decimals; a real
// number in its shortest form, a whole real number with ".0" (12.0 stays 12.0).
QString plainText(const QVariant &value);
// True when the value is present and its text form, trimmed, is not empty (0 has text).
bool hasText(const QVariant &value);
// The plain text form, or `fallback` when the value has no text.
QString textOr(const QVariant &value, const QString &fallback);
// The first value that has text, trimmed; none when no value has.
std::optional<QString> firstNonEmpty(const QList<QVariant> &values);
// A real number: numbers as they are, text that parses as a number, else `fallback`.
double realOr(const QVariant &value, double fallback = 0);
// A whole number: integers, whole reals and whole-number text; else `fallback`.
qint64 wholeOr(const QVariant &value, qint64 fallback = 0);
// A real number in the form Dart prints it: at least one decimal (120 reads 120.0).
QString realText(double value);
// A value's text compared as text ("" for missing).
inline QString key(const QVariantMap &row, const char *name)
{
    return plainText(row.value(QString::fromLatin1(name)));
}

// The rows of a list reply: each element copied into a map. A list element that is not
// a map fails the whole read with `what` in the message; any other reply is empty.
QList<QVariantMap> rowsOfList(const QJsonValue &reply, const QString &what);

} // namespace ExporterValues
