/*
 * Reads loosely typed backend values as text, numbers or rows without failing on a missing or null
 * one. plainText is the base: hasText, textOr and firstNonEmpty all judge a value by the text it
 * gives, and realText supplies its form for real numbers. realOr and wholeOr go the other way, to
 * numbers, and use a fallback for what they cannot read. Only rowsOfList throws an error of its
 * own, when a list holds something that is not a record.
 */
#include "services/exporter/exporter_values.h"

#include "utils/json_numbers.h"
#include "utils/number_text.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include <cmath>

namespace ExporterValues {

QString realText(double value)
{
    // Below 1e15 a whole double converts to qint64 exactly, so 120 reads "120.0". Larger,
    // fractional and non-finite values take the shortest form below, which reads 0.25 as "0.25".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString plainText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Tested before the type switch so that integers print without decimals; a real 12.0 goes on
    // to realText and keeps its ".0".
    if (const std::optional<qint64> whole = JsonNumbers::heldInteger(value))
        return QString::number(*whole);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return realText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return value.toString();
    // Maps and lists have no plain text, so hasText is false for them and textOr gives its
    // fallback.
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return {};
    default:
        return value.toString();
    }
}

bool hasText(const QVariant &value)
{
    return !plainText(value).trimmed().isEmpty();
}

QString textOr(const QVariant &value, const QString &fallback)
{
    // The test trims but the result does not: " A " comes back with its spaces, unlike in
    // firstNonEmpty.
    return hasText(value) ? plainText(value) : fallback;
}

std::optional<QString> firstNonEmpty(const QList<QVariant> &values)
{
    for (const QVariant &value : values) {
        const QString text = plainText(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

double realOr(const QVariant &value, double fallback)
{
    if (JsonNumbers::holdsNumber(value))
        return value.toDouble();
    // Text that does not parse gives the fallback, not zero, unless the fallback is zero.
    if (value.typeId() == QMetaType::QString)
        return NumberText::finiteReal(value.toString()).value_or(fallback);
    return fallback;
}

qint64 wholeOr(const QVariant &value, qint64 fallback)
{
    if (const std::optional<qint64> whole = JsonNumbers::heldInteger(value))
        return *whole;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        const std::optional<qint64> whole = JsonNumbers::toWhole(d);
        // Comparing back with the original accepts only reals that are truly whole: 12.0 gives 12,
        // while 12.5 can equal no integer and gives the fallback.
        return whole && double(*whole) == d ? *whole : fallback;
    }
    case QMetaType::QString:
        return NumberText::whole(value.toString()).value_or(fallback);
    default:
        return fallback;
    }
}

QList<QVariantMap> rowsOfList(const QJsonValue &reply, const QString &what)
{
    QList<QVariantMap> rows;
    if (!reply.isArray())
        return rows;
    for (const QJsonValue &item : reply.toArray()) {
        // One bad element fails the whole read, so a caller does not take a shortened list for the
        // complete one.
        if (!item.isObject())
            throw StateError(what + QStringLiteral(" returned a row that is not a record."));
        rows.append(item.toObject().toVariantMap());
    }
    return rows;
}

} // namespace ExporterValues
