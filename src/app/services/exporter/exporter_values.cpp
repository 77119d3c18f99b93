#include "services/exporter/exporter_values.h"

#include "utils/json_numbers.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include <cmath>

namespace ExporterValues {

QString realText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString plainText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return realText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return value.toString();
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
    if (!value.isValid() || value.isNull())
        return fallback;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(parsed) ? parsed : fallback;
    }
    default:
        return fallback;
    }
}

qint64 wholeOr(const QVariant &value, qint64 fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        const std::optional<qint64> whole = JsonNumbers::toWhole(d);
        return whole && double(*whole) == d ? *whole : fallback;
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        return ok ? parsed : fallback;
    }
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
        if (!item.isObject())
            throw StateError(what + QStringLiteral(" returned a row that is not a record."));
        rows.append(item.toObject().toVariantMap());
    }
    return rows;
}

} // namespace ExporterValues
