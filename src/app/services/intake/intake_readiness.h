#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// Whether a facility may receive stock, and the collection-hub record it is judged on.
namespace IntakeReadiness {

// The issues of a facility, in this order: the scale (identifier of at least 3 characters
// and a calibration that is not past at `now`; a calibration given as a date alone counts
// as expired from the first moment of that day), the intake policy (the coffee form's
// policy when `productForm` is given, else the facility's quality policy), a storage
// location, an active bag type. Empty when the facility is ready.
QStringList issues(const QVariantMap &dashboard, bool hasPolicy, bool hasStorageLocation,
                   const std::optional<QString> &productForm, const QDateTime &now);

// The calibration moment of `text` (ISO-8601; without an offset it is local time); an
// invalid QDateTime when it does not read.
QDateTime calibrationExpiry(const QString &text);

// The collection-hub dashboard record: the facility row, then the registration summary
// row, then the inventory row (later keys replace earlier ones), then open_lot_count
// (rows of `openLots`), active_bag_type_count (rows of `bagTypes`) and packaging_ready
// (that count above 0). A value that is not a list counts as empty.
QVariantMap mergeDashboard(const QVariantMap &facility, const std::optional<QVariantMap> &registration,
                           const std::optional<QVariantMap> &inventory, const QJsonValue &openLots,
                           const QJsonValue &bagTypes);

} // namespace IntakeReadiness
