/*
 * Turns raw catalogue rows into typed product views, and uses them to filter and sort the
 * operator's catalogue. For a list, each row first becomes a view without prices, is tested
 * against the search, category and stock filters, and gets its prices only when the margin sort
 * needs them. The sorted result is made of the original rows, not the views, so a caller that
 * wants typed values builds them per row with viewOf. The filter and sort names are plain texts
 * compared literally, so the lists that offer them and the code that tests them must change
 * together.
 */
#include "services/agrovet/catalog_management_rules.h"

#include "domain/agrovet_category_utils.h"
#include "services/finance/finance_values.h"
#include "utils/json_numbers.h"

#include <algorithm>
#include <cmath>

namespace CatalogManagementRules {

namespace {

namespace FV = FinanceValues;

// The fallback covers two cases: a value that is not a number, and a number that cannot be turned
// into a whole one.
qint64 catalogRulesWhole(const QVariant &value, qint64 fallback)
{
    if (!FV::isNumber(value))
        return fallback;
    return JsonNumbers::toWhole(value.toDouble()).value_or(fallback);
}

} // namespace

void readPrices(const QVariantMap &product, ProductView &view)
{
    view.sellingPrice = FV::amountOr(product.value(QStringLiteral("cost")), Money());
    const std::optional<Money> buying = FV::amount(product.value(QStringLiteral("buying_price")));
    // Without a recorded buying price, 80% of the selling price is assumed. A product that sells
    // at 500 gets 400, which the margin functions then show as 20%.
    view.buyingPrice = buying ? *buying : view.sellingPrice.multipliedBy(*Money::parse(u"0.8"));
}

namespace {

// Everything but the prices, which only the margin sort and the cards need.
ProductView catalogRulesFilterView(const QVariantMap &product)
{
    ProductView view;
    view.productId = FV::textOr(product.value(QStringLiteral("product_id")), QString());
    // The id column stands in for a blank product_id. It goes through toString, so a numeric id
    // works too.
    if (view.productId.isEmpty() && product.contains(QStringLiteral("id")) && !product.value(QStringLiteral("id")).isNull())
        view.productId = product.value(QStringLiteral("id")).toString();
    view.name = FV::textOr(product.value(QStringLiteral("name")), QString());
    view.category = FV::textOr(product.value(QStringLiteral("category")), QString());
    const QVariant quantity = product.value(QStringLiteral("stock_quantity"));
    view.sortStock = catalogRulesWhole(quantity, 0);
    // The shown stock may come from the "stock" column, but the sort value may not. A row with
    // only "stock" = 7 is filtered as 7 and sorted as 0.
    view.stock = FV::isNumber(quantity) ? view.sortStock : catalogRulesWhole(product.value(QStringLiteral("stock")), 0);
    view.reorderLevel = catalogRulesWhole(product.value(QStringLiteral("reorder_level")), 10);
    view.unit = FV::textOr(product.value(QStringLiteral("unit")), QStringLiteral("unit"));
    view.sku = FV::textOr(product.value(QStringLiteral("sku")), QString());
    view.expiryDate = FV::text(product.value(QStringLiteral("expiry_date")));
    view.brand = FV::textOr(product.value(QStringLiteral("brand_logo")), QString());
    // The vendor stands in only when brand_logo yields no text at all. The search also looks at
    // this field, so such products can be found by vendor name.
    if (!FV::text(product.value(QStringLiteral("brand_logo"))))
        view.brand = FV::textOr(product.value(QStringLiteral("vendor")), QString());
    view.picture = FV::textOr(product.value(QStringLiteral("image_path")), QString());
    return view;
}

} // namespace

ProductView viewOf(const QVariantMap &product)
{
    ProductView view = catalogRulesFilterView(product);
    readPrices(product, view);
    return view;
}

// The reorder level itself still counts as low. With a level of 10, a stock of 11 is "In Stock",
// 10 down to 1 is "Low Stock", and 0 or less is "Out of Stock".
QString stockStatus(qint64 stock, qint64 reorderLevel)
{
    if (stock > reorderLevel)
        return QStringLiteral("In Stock");
    if (stock > 0)
        return QStringLiteral("Low Stock");
    return QStringLiteral("Out of Stock");
}

// A percentage of the selling price: selling at 500 and buying at 400 gives 20. The guard avoids a
// division by zero and shows 0 when either price is missing.
double cardMarginPercent(const ProductView &product)
{
    if (product.sellingPrice <= Money() || product.buyingPrice <= Money())
        return 0;
    return (product.sellingPrice - product.buyingPrice).toDouble() / product.sellingPrice.toDouble() * 100.0;
}

// A fraction, not a percentage: the same 500 and 400 give 0.2. Only the selling price is guarded,
// so a buying price of 0 sorts as 1.0 although the card shows 0.
double sortMargin(const ProductView &product)
{
    if (product.sellingPrice <= Money())
        return 0;
    return (product.sellingPrice - product.buyingPrice).toDouble() / product.sellingPrice.toDouble();
}

// The static list is built once, so the returned reference stays valid. "All" has no branch of its
// own in passes and reaches the final return there.
const QStringList &stockFilters()
{
    static const QStringList filters{QStringLiteral("All"), QStringLiteral("In Stock"), QStringLiteral("Low Stock"),
                                     QStringLiteral("Out of Stock"), QStringLiteral("Expiring Soon")};
    return filters;
}

const QStringList &sortKeys()
{
    static const QStringList keys{QStringLiteral("Name"), QStringLiteral("Stock"), QStringLiteral("Margin"),
                                  QStringLiteral("Expiry")};
    return keys;
}

QStringList categoryChips()
{
    QStringList chips{AgrovetCategoryUtils::allFilter()};
    chips << AgrovetCategoryUtils::catalogCategories();
    return chips;
}

bool passes(const ProductView &product, const Filter &filter)
{
    if (!filter.search.isEmpty()) {
        // The needle is used as typed, with no trimming, so a trailing space has to match too. A
        // hit in any one of the three fields is enough.
        const QString &needle = filter.search;
        if (!product.name.contains(needle, Qt::CaseInsensitive) && !product.sku.contains(needle, Qt::CaseInsensitive)
            && !product.brand.contains(needle, Qt::CaseInsensitive))
            return false;
    }
    // The filters add up: a product must pass the search and the category before its stock is
    // looked at.
    if (!AgrovetCategoryUtils::productInFilter(product.category, filter.category))
        return false;
    if (filter.stock == QLatin1String("In Stock"))
        return product.stock > product.reorderLevel;
    if (filter.stock == QLatin1String("Low Stock"))
        return product.stock > 0 && product.stock <= product.reorderLevel;
    // Written as less than 1 so that a negative stock counts as out of stock, as it does in
    // stockStatus.
    if (filter.stock == QLatin1String("Out of Stock"))
        return product.stock < 1;
    if (filter.stock == QLatin1String("Expiring Soon"))
        return product.expiryDate.has_value() && !product.expiryDate->isEmpty();
    return true;
}

QList<QVariantMap> visibleProducts(const QList<QVariantMap> &products, const Filter &filter)
{
    struct Entry {
        ProductView view;
        QString lowerName;
        // Points into the caller's list, which must stay unchanged until the result is copied out
        // at the end.
        const QVariantMap *map;
        double margin;
    };
    std::vector<Entry> kept;
    kept.reserve(std::size_t(products.size()));
    const QString &key = filter.sortKey;
    const bool byMargin = key == QLatin1String("Margin");
    // True for "Name" and also for any unknown key, matching the last sort branch. A new sort key
    // must be excluded here and given its own branch below.
    const bool byName = key != QLatin1String("Stock") && !byMargin && key != QLatin1String("Expiry");
    for (const QVariantMap &product : products) {
        ProductView view = catalogRulesFilterView(product);
        if (!passes(view, filter))
            continue;
        if (byMargin)
            readPrices(product, view);
        // The sort values are worked out once per row instead of in every comparison. Both must be
        // taken before the view is moved into the entry.
        QString lower = byName ? view.name.toLower() : QString();
        const double margin = byMargin ? sortMargin(view) : 0;
        kept.push_back(Entry{std::move(view), std::move(lower), &product, margin});
    }
    if (key == QLatin1String("Stock")) {
        // All four sorts are stable, so products with equal values keep the order of the incoming
        // list. Lowest stock comes first here, while the margin sort puts the highest first.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry &a, const Entry &b) { return a.view.sortStock < b.view.sortStock; });
    } else if (key == QLatin1String("Margin")) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry &a, const Entry &b) { return a.margin > b.margin; });
    } else if (key == QLatin1String("Expiry")) {
        // Dates are compared as text, which follows the calendar only for year-first forms such as
        // "2025-01-31". "9999" sorts after these, so products without a date come last, while an
        // empty date text comes first.
        const QString last = QStringLiteral("9999");
        std::stable_sort(kept.begin(), kept.end(), [&last](const Entry &a, const Entry &b) {
            return a.view.expiryDate.value_or(last) < b.view.expiryDate.value_or(last);
        });
    } else {
        std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) { return a.lowerName < b.lowerName; });
    }
    QList<QVariantMap> out;
    out.reserve(qsizetype(kept.size()));
    for (const Entry &entry : kept)
        out.append(*entry.map);
    return out;
}

QString emptyText(const QString &search)
{
    if (!search.isEmpty())
        return QStringLiteral("No products matching \"%1\"").arg(search);
    return QStringLiteral("No products found in filter");
}

} // namespace CatalogManagementRules
