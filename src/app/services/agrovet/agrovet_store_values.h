#pragma once

#include "services/models/agrovet_records.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// How backend rows and view arguments become the local agrovet records. All pure.
namespace AgrovetStoreValues {

// A row's category list: its entries as text through the storage rules when it is a
// non-empty list, otherwise all six catalogue categories.
QStringList storeCategories(const QVariant &categoriesSupported);

// A verified store row as the background sync keeps it; none when its store_id is blank.
std::optional<AgrovetStore> syncedStore(const QVariantMap &row);
// A store row as the store list shows it (store_id, else id; town, else location, else
// county, else "Central"; verified only when is_verified is true).
AgrovetStore listedStore(const QVariantMap &row);
// A product row of `requestedStoreId`'s catalogue.
AgrovetProduct listedProduct(const QVariantMap &row, const QString &requestedStoreId);

// A store as a view argument ({"storeId", "name", "location", "distanceKm", "phone",
// "operatingHours", "rating", "categoriesSupported", "isVerified"}) and back. A map of
// backend columns (store_id, name, ...) reads as well; none for anything else.
QVariantMap storeToMap(const AgrovetStore &store);
std::optional<AgrovetStore> storeFromVariant(const QVariant &value);

} // namespace AgrovetStoreValues
