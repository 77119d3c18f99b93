/*
 * Turns loosely typed rows and maps into store and product records, filling gaps with defaults so
 * that the screens have something to show. Two readers take backend store rows: the one for the
 * background sync refuses a row without an id, while the one for the store list accepts every row
 * and tries further columns. A third pair of functions carries a store through a view argument and
 * back, and falls back to the list reader when the map has backend column names. No state is kept
 * between calls, and the number helpers keep NaN and infinity out of the records.
 */
#include "services/agrovet/agrovet_store_values.h"

#include "domain/agrovet_category_utils.h"
#include "services/finance/finance_values.h"

#include <cmath>

namespace {

namespace FV = FinanceValues;

// For a value that counts as present, the text "4.5" reads as 4.5, while "abc", NaN and infinity
// give the fallback.
double storeValueReal(const QVariant &value, double fallback)
{
    if (!FV::present(value))
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

// The fraction is cut towards zero, not rounded: 12.9 becomes 12 and -3.7 becomes -3.
qint64 storeValueWhole(const QVariant &value, qint64 fallback)
{
    if (!FV::present(value))
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? static_cast<qint64>(std::trunc(number)) : fallback;
}

// The first of `keys` present in the row, as text; none when none is.
std::optional<QString> storeValueFirstText(const QVariantMap &row, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority. With town, location and county, a row that has only
    // a county yields the county, and a row with both town and county yields the town.
    for (const char *key : keys) {
        if (std::optional<QString> text = FV::text(row.value(QLatin1String(key))))
            return text;
    }
    return std::nullopt;
}

} // namespace

namespace AgrovetStoreValues {

QStringList storeCategories(const QVariant &categoriesSupported)
{
    const std::optional<QVariantList> list = FV::list(categoriesSupported);
    if (!list || list->isEmpty())
        return AgrovetCategoryUtils::catalogCategories();
    // The unpacked list above serves only to detect a missing or empty one. The original value is
    // what goes through the storage rules.
    return AgrovetCategoryUtils::normalizeForStorage(categoriesSupported);
}

std::optional<AgrovetStore> syncedStore(const QVariantMap &row)
{
    const QString storeId = FV::textOr(row.value(QStringLiteral("store_id")), QString());
    // The sync relies on this empty result to skip the row, so a store without an id never reaches
    // the local store through it.
    if (storeId.isEmpty())
        return std::nullopt;
    AgrovetStore store;
    store.storeId = storeId;
    store.name = FV::textOr(row.value(QStringLiteral("name")), QStringLiteral("Agrovet Store"));
    store.location = FV::textOr(row.value(QStringLiteral("location")), QStringLiteral("Main Branch"));
    store.phone = FV::textOr(row.value(QStringLiteral("phone")), QString());
    store.operatingHours = FV::textOr(row.value(QStringLiteral("operating_hours")), QStringLiteral("8:00 AM - 6:00 PM"));
    // The defaults differ by reader: a missing distance is 0.0 here but 2.5 in listedStore, while
    // a missing rating is 4.8 in both.
    store.distanceKm = storeValueReal(row.value(QStringLiteral("distance_km")), 0.0);
    store.rating = storeValueReal(row.value(QStringLiteral("rating")), 4.8);
    store.categoriesSupported = storeCategories(row.value(QStringLiteral("categories_supported")));
    // Set without looking at the row, because the sync query asks only for rows with is_verified =
    // true. A caller with a wider query would mark unverified stores as verified.
    store.isVerified = true;
    return store;
}

AgrovetStore listedStore(const QVariantMap &row)
{
    AgrovetStore store;
    // A row with neither id still becomes a store, with an empty storeId, so callers must not
    // assume that the id is filled.
    store.storeId = storeValueFirstText(row, {"store_id", "id"}).value_or(QString());
    store.name = FV::textOr(row.value(QStringLiteral("name")), QStringLiteral("Agrovet Store"));
    store.location = storeValueFirstText(row, {"town", "location", "county"}).value_or(QStringLiteral("Central"));
    store.phone = FV::textOr(row.value(QStringLiteral("phone")), QString());
    store.rating = storeValueReal(row.value(QStringLiteral("rating")), 4.8);
    store.distanceKm = storeValueReal(row.value(QStringLiteral("distance_km")), 2.5);
    store.operatingHours = FV::textOr(row.value(QStringLiteral("operating_hours")), QStringLiteral("8:00 AM - 6:00 PM"));
    store.categoriesSupported = storeCategories(row.value(QStringLiteral("categories_supported")));
    // The type test comes first because QVariant's toBool would also accept the number 1 or the
    // text "true". Only a real boolean true marks the store as verified here.
    store.isVerified = row.value(QStringLiteral("is_verified")).typeId() == QMetaType::Bool
                       && row.value(QStringLiteral("is_verified")).toBool();
    return store;
}

AgrovetProduct listedProduct(const QVariantMap &row, const QString &requestedStoreId)
{
    AgrovetProduct product;
    product.productId = storeValueFirstText(row, {"product_id", "id"}).value_or(QString());
    // The row's own store id wins, agrovet_id before agrovet_store_id. The requested id only fills
    // the gap, so that the product can still be filed under a store.
    product.agrovetStoreId = storeValueFirstText(row, {"agrovet_id", "agrovet_store_id"}).value_or(requestedStoreId);
    product.name = FV::textOr(row.value(QStringLiteral("name")), QStringLiteral("Farm Input"));
    product.category = FV::textOr(row.value(QStringLiteral("category")), QStringLiteral("Inputs"));
    product.cost = storeValueReal(row.value(QStringLiteral("cost")), 0.0);
    product.vendor = FV::textOr(row.value(QStringLiteral("vendor")), QStringLiteral("Agrovet"));
    // A row without stock figures counts as 50 in stock with a reorder level of 10, so it appears
    // as available rather than sold out.
    product.stockQuantity = storeValueWhole(row.value(QStringLiteral("stock_quantity")), 50);
    product.reorderLevel = storeValueWhole(row.value(QStringLiteral("reorder_level")), 10);
    product.unit = FV::textOr(row.value(QStringLiteral("unit")), QStringLiteral("unit"));
    product.description = FV::textOr(row.value(QStringLiteral("description")), QString());
    product.imagePath = FV::textOr(row.value(QStringLiteral("image_path")), QString());
    // Fixed rather than read from the row: the catalogue query already asks for active products
    // only.
    product.isActive = true;
    return product;
}

// The keys here must stay the same as those read in storeFromVariant, which treats a map without
// "storeId" as a backend row.
QVariantMap storeToMap(const AgrovetStore &store)
{
    return {
        {QStringLiteral("storeId"), store.storeId.value()},
        {QStringLiteral("name"), store.name.value()},
        {QStringLiteral("location"), store.location.value()},
        {QStringLiteral("distanceKm"), store.distanceKm},
        {QStringLiteral("phone"), store.phone},
        {QStringLiteral("operatingHours"), store.operatingHours},
        {QStringLiteral("rating"), store.rating},
        {QStringLiteral("categoriesSupported"), store.categoriesSupported},
        {QStringLiteral("isVerified"), store.isVerified},
    };
}

std::optional<AgrovetStore> storeFromVariant(const QVariant &value)
{
    const std::optional<QVariantMap> map = FV::object(value);
    if (!map)
        return std::nullopt;
    // Only the presence of the key counts. A map with an empty "storeId" still takes the path
    // below and gives a store with an empty id.
    if (!map->contains(QStringLiteral("storeId")))
        return listedStore(*map);
    AgrovetStore store;
    store.storeId = FV::textOr(map->value(QStringLiteral("storeId")), QString());
    store.name = FV::textOr(map->value(QStringLiteral("name")), QStringLiteral("Agrovet Store"));
    store.location = FV::textOr(map->value(QStringLiteral("location")), QString());
    store.distanceKm = storeValueReal(map->value(QStringLiteral("distanceKm")), 0.0);
    store.phone = FV::textOr(map->value(QStringLiteral("phone")), QString());
    // The fallback is the value that the new record already holds, so a missing entry leaves the
    // record's own default in place. The rating works the same way.
    store.operatingHours = FV::textOr(map->value(QStringLiteral("operatingHours")), store.operatingHours);
    store.rating = storeValueReal(map->value(QStringLiteral("rating")), store.rating);
    // Here a missing list stays empty, unlike in storeCategories, where it becomes the whole
    // catalogue.
    store.categoriesSupported = AgrovetCategoryUtils::textList(map->value(QStringLiteral("categoriesSupported")))
                                    .value_or(QStringList());
    // A map without this key counts as verified, whereas listedStore treats a missing flag as
    // unverified.
    store.isVerified = map->value(QStringLiteral("isVerified"), true).toBool();
    return store;
}

} // namespace AgrovetStoreValues
