#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// What the operator's catalogue list shows of a product, and which products it shows in
// which order: a search over name, SKU and brand, the category chip, the stock filter and
// one of four sort keys. Pure functions over the catalogue's product maps.
namespace CatalogManagementRules {

// One product as a card reads it, each value with its fallback already applied.
struct ProductView {
    QString productId;
    QString name;          // empty when absent (the card shows "Product")
    QString category;      // empty when absent (the card shows "General")
    Money sellingPrice;
    Money buyingPrice;     // 0.8 of the selling price when absent
    qint64 stock = 0;      // "stock_quantity", else "stock"
    qint64 sortStock = 0;  // "stock_quantity" only
    qint64 reorderLevel = 10;
    QString unit;
    QString sku;
    std::optional<QString> expiryDate; // none when absent; an empty text stays empty
    QString brand;         // "brand_logo", else "vendor"
    QString picture;
};

ProductView viewOf(const QVariantMap &product);
// The product's selling and buying price into `view` (viewOf does this too).
void readPrices(const QVariantMap &product, ProductView &view);

// "In Stock", "Low Stock" or "Out of Stock".
QString stockStatus(qint64 stock, qint64 reorderLevel);
// (selling − buying) / selling × 100 when both prices are above 0, else 0.
double cardMarginPercent(const ProductView &product);
// (selling − buying) / selling when the selling price is above 0, else 0.
double sortMargin(const ProductView &product);

// "All", "In Stock", "Low Stock", "Out of Stock", "Expiring Soon".
const QStringList &stockFilters();
// "Name", "Stock", "Margin", "Expiry".
const QStringList &sortKeys();
// "All" and the six catalogue categories.
QStringList categoryChips();

struct Filter {
    QString search;
    QString category = QStringLiteral("All");
    QString stock = QStringLiteral("All");
    QString sortKey = QStringLiteral("Name");
};

bool passes(const ProductView &product, const Filter &filter);
// The products that pass the filter, sorted by its key (a stable sort).
QList<QVariantMap> visibleProducts(const QList<QVariantMap> &products, const Filter &filter);
// The empty list's message.
QString emptyText(const QString &search);

} // namespace CatalogManagementRules
