/*
 * Reads typed values out of loosely typed row maps, so that callers need not care whether a key is
 * missing, null or of another type. Everything rests on present: the text readers convert through
 * dispatchValueText, and real and whole are built on number, adding a fallback. None of the
 * readers changes the row.
 */
#include "services/dispatch/dispatch_records.h"

#include "utils/json_numbers.h"

namespace DispatchFields {

namespace {

QString dispatchValueText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads as "0.3". From 1e15
    // upwards this format switches to an exponent, giving "1e+15".
    if (value.metaType().id() == QMetaType::Double) {
        // Whole numbers read as whole ("2", not "2.0"), others in their shortest form.
        return QString::number(value.toDouble(), 'g', 15);
    }
    return value.toString();
}

} // namespace

bool present(const QVariantMap &row, const QString &key)
{
    // A JSON null is stored as a valid variant that is null, so both tests are needed to treat it
    // like a missing key.
    const auto it = row.constFind(key);
    return it != row.constEnd() && it->isValid() && !it->isNull();
}

QString text(const QVariantMap &row, const QString &key)
{
    return present(row, key) ? dispatchValueText(row.value(key)) : QString();
}

std::optional<QString> optionalText(const QVariantMap &row, const QString &key)
{
    if (!present(row, key))
        return std::nullopt;
    return dispatchValueText(row.value(key));
}

std::optional<QString> suppliedText(const QVariantMap &row, const QString &key)
{
    const QString value = text(row, key).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<double> number(const QVariantMap &row, const QString &key)
{
    if (!present(row, key))
        return std::nullopt;
    const QVariant value = row.value(key);
    if (!JsonNumbers::holdsNumber(value))
        return std::nullopt;
    return value.toDouble();
}

double real(const QVariantMap &row, const QString &key, double fallback)
{
    return number(row, key).value_or(fallback);
}

qint64 whole(const QVariantMap &row, const QString &key, qint64 fallback)
{
    const std::optional<double> value = number(row, key);
    if (!value)
        return fallback;
    return static_cast<qint64>(*value); // drops the fraction
}

QList<QVariantMap> maps(const QVariant &value)
{
    QList<QVariantMap> out;
    if (value.metaType().id() != QMetaType::QVariantList)
        return out;
    // Elements that are not maps are skipped, so the result can be shorter than the list and its
    // positions need not match.
    for (const QVariant &item : value.toList()) {
        if (item.metaType().id() == QMetaType::QVariantMap)
            out.append(item.toMap());
    }
    return out;
}

QStringList texts(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList();
    QStringList out;
    if (value.metaType().id() != QMetaType::QVariantList)
        return out;
    // Nothing is skipped here: an element without a text form becomes an empty string, and
    // positions match the source list.
    for (const QVariant &item : value.toList())
        out.append(item.toString());
    return out;
}

} // namespace DispatchFields

std::optional<QString> suppliedInput(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
