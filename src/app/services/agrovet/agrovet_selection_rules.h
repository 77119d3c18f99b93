#pragma once

#include "services/models/agrovet_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// The store selection's rules. All pure.
namespace AgrovetSelectionRules {

// "All" and the six catalogue categories: the chips of the selection.
QStringList chipLabels();
// The category a route argument starts the selection with ("All" for anything that is not
// a non-empty text or fits no label; any text holding "seed" gives "Seeds & Hybrids").
QString startingCategory(const QVariant &routeArgument);
// The partner rows shown under a category: all in the backend's order for "All"; else the
// rows whose eligible list is absent, empty or matches, sorted by store name.
QList<QVariantMap> filterPartnersForCategory(const QList<QVariantMap> &rows, const QString &category);
// The store a partner row stands for (name "Partner store" when missing, 0 km, verified).
AgrovetStore storeFromPartner(const QVariantMap &row);
QStringList eligibleCategoriesFromPartner(const QVariantMap &row);
// agrovet_store_id -> partnership_id of every row that has a partnership id.
QHash<QString, QString> partnershipTable(const QList<QVariantMap> &rows);
// A stored real number as plain text; a whole number keeps its ".0".
QString plainReal(double value);
// Whether a store with these opening hours ("8:00 AM - 6:00 PM", "24/7 (Always Open)") is
// open at `time`; none when the hours cannot be read.
std::optional<bool> isOpenAt(const QString &operatingHours, QTime time);

} // namespace AgrovetSelectionRules
