/*
 * Merges what is known about a facility into one record and judges from it whether stock may be
 * received. mergeDashboard writes packaging_ready, which issues reads back along with the scale
 * fields, so the key names and value types must match between the two. The current time is passed
 * in, and nothing is stored between calls.
 */
#include "services/intake/intake_readiness.h"

#include <QtCore/QJsonArray>

namespace IntakeReadiness {

// Blank or unreadable text gives an invalid moment, which issues treats like an expired
// calibration.
QDateTime calibrationExpiry(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        // A day alone: expired from its first moment (local midnight).
        const QDate day = QDate::fromString(trimmed, Qt::ISODate);
        if (day.isValid())
            moment = QDateTime(day, QTime(0, 0), Qt::LocalTime);
    }
    return moment;
}

// Each check adds its own message and none stops the others, so the user sees all that is missing
// at once.
QStringList issues(const QVariantMap &dashboard, bool hasPolicy, bool hasStorageLocation,
                   const std::optional<QString> &productForm, const QDateTime &now)
{
    QStringList found;
    const QVariant scaleValue = dashboard.value(QStringLiteral("scale_identifier"));
    const QString scale = scaleValue.isNull() ? QString() : scaleValue.toString().trimmed();
    const QVariant calibrationValue = dashboard.value(QStringLiteral("scale_calibration_expires_at"));
    const QDateTime calibration = calibrationValue.isNull() ? QDateTime() : calibrationExpiry(calibrationValue.toString());
    // A calibration that ends exactly at `now` still passes, as only an earlier one fails. The
    // identifier is measured after trimming, so " A1 " counts as 2 characters and fails.
    if (scale.size() < 3 || !calibration.isValid() || calibration < now)
        found.append(QStringLiteral("A calibrated facility scale is required before receiving stock."));
    if (!hasPolicy)
        found.append(productForm ? QStringLiteral("Enable this Coffee form and activate its reception policy before receiving stock.")
                                 : QStringLiteral("Activate a facility quality policy before receiving stock."));
    if (!hasStorageLocation)
        found.append(QStringLiteral("Add an active storage location before receiving stock."));
    const QVariant packaging = dashboard.value(QStringLiteral("packaging_ready"));
    // Only a real boolean true passes; a missing key, null or the text "true" counts as not ready.
    if (!(packaging.typeId() == QMetaType::Bool && packaging.toBool()))
        found.append(QStringLiteral("Activate at least one standardized bag type before receiving stock."));
    return found;
}

QVariantMap mergeDashboard(const QVariantMap &facility, const std::optional<QVariantMap> &registration,
                           const std::optional<QVariantMap> &inventory, const QJsonValue &openLots,
                           const QJsonValue &bagTypes)
{
    // Later rows replace equal keys even when their value is null.
    QVariantMap record = facility;
    if (registration) {
        for (auto it = registration->cbegin(); it != registration->cend(); ++it)
            record.insert(it.key(), it.value());
    }
    if (inventory) {
        for (auto it = inventory->cbegin(); it != inventory->cend(); ++it)
            record.insert(it.key(), it.value());
    }
    const qsizetype lots = openLots.isArray() ? openLots.toArray().size() : 0;
    const qsizetype bags = bagTypes.isArray() ? bagTypes.toArray().size() : 0;
    // The counts go in last so that no row can override them, and packaging_ready is stored as the
    // boolean that issues expects.
    record.insert(QStringLiteral("open_lot_count"), qint64(lots));
    record.insert(QStringLiteral("active_bag_type_count"), qint64(bags));
    record.insert(QStringLiteral("packaging_ready"), bags > 0);
    return record;
}

} // namespace IntakeReadiness
