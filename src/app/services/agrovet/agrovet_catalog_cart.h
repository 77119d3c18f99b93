#pragma once

#include "services/models/agrovet_records.h"
#include "utils/money.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The store catalogue's products and the farmer's cart over them. Prices are exact: a
// product's cash price is read from the shortest decimal text of its stored cost, a line
// total is the unit price times the whole quantity, and totals are exact sums.
class AgrovetCatalogCart
{
public:
    static constexpr qint64 kMaxQuantity = 9999;

    // A policy checkout prices products at their cooperative credit price when known.
    explicit AgrovetCatalogCart(bool policyCheckout = false) : m_policyCheckout(policyCheckout) {}

    bool isPolicyCheckout() const { return m_policyCheckout; }

    void setProducts(QList<AgrovetProduct> products, QHash<QString, Money> creditPrices = {});
    const QList<AgrovetProduct> &products() const { return m_products; }
    const QHash<QString, Money> &creditPrices() const { return m_creditPrices; }
    // The product with this id among the products, or none.
    const AgrovetProduct *product(const QString &productId) const;

    // The cash price of a product (its cost through its decimal text).
    static Money cashPrice(const AgrovetProduct &product);
    // The credit price in a policy checkout when there is one, else the cash price.
    Money unitPrice(const AgrovetProduct &product) const;

    // Above 0 the quantity is stored (a new line goes last, a known one keeps its place);
    // 0 or less removes the line.
    void setCartQuantity(const QString &productId, qint64 quantity);
    // One more of the product.
    void updateCart(const QString &productId);
    qint64 quantityOf(const QString &productId) const;
    bool isEmpty() const { return m_lines.isEmpty(); }
    void clear() { m_lines.clear(); }
    // (product id, quantity) in the order the lines were added.
    const QList<QPair<QString, qint64>> &lines() const { return m_lines; }

    // The sum of unit price times quantity; a line whose product is unknown counts 0.
    Money cartTotalCost() const;
    // The sum of the quantities.
    qint64 cartTotalItemCount() const;
    // The products that pass the category filter ("All" and "" pass all), in order.
    QList<AgrovetProduct> visibleProducts(const QString &activeCategory) const;

private:
    bool m_policyCheckout = false;
    QList<AgrovetProduct> m_products;
    QHash<QString, Money> m_creditPrices;
    QList<QPair<QString, qint64>> m_lines;
};

// The category picture's key and the fallback icon of a product category: the first
// matching row of each table wins.
namespace AgrovetCategoryArt {
// "fertilizer", "seed", "crop_protection", "animal_health", "tools" or "general".
QString pictureKey(const QString &category);
// The address of the category's stock picture (the build's picture template with the
// key filled in); empty when the build names none.
QString pictureAddress(const QString &category);
// A ShellIcon name: "eco", "pest_control", "grass", "pets", "hardware", "water_drop" or
// "agriculture".
QString fallbackIcon(const QString &category);
} // namespace AgrovetCategoryArt

// What the cart's quantity field does with a typed text.
namespace CartQuantityText {
// While typing: none when the trimmed text is empty, not a whole number or negative;
// else the value held to 0..9999.
std::optional<qint64> typed(const QString &text);
// On commit: the same, or none (the field then shows the current quantity again).
std::optional<qint64> committed(const QString &text);
} // namespace CartQuantityText
