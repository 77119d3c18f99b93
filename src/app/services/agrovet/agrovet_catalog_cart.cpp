/*
 * Holds the catalogue's products and a cart of product ids with quantities, and works out prices,
 * totals and the filtered product list from them. The cart stores no prices: totals look up each
 * product again, so they follow the latest setProducts call. Quantity changes go through
 * setCartQuantity, which keeps one line per product. Two stateless helpers stand beside the class,
 * one choosing pictures and icons from words in a category name, the other turning typed quantity
 * text into a number the cart can take.
 */
#include "services/agrovet/agrovet_catalog_cart.h"

#include "domain/agrovet_category_utils.h"
#include "platform/build_settings.h"

#include <algorithm>

void AgrovetCatalogCart::setProducts(QList<AgrovetProduct> products, QHash<QString, Money> creditPrices)
{
    // Cart lines are left as they are: a line whose product is gone adds nothing to the cost but
    // still counts in the item count. Pointers obtained earlier from product() must not be used
    // after this.
    m_products = std::move(products);
    m_creditPrices = std::move(creditPrices);
}

// The pointer refers to an element of m_products and is valid only while that list is unchanged.
// If an id occurs twice, the first one wins.
const AgrovetProduct *AgrovetCatalogCart::product(const QString &productId) const
{
    for (const AgrovetProduct &p : m_products) {
        if (p.productId.value() == productId)
            return &p;
    }
    return nullptr;
}

Money AgrovetCatalogCart::cashPrice(const AgrovetProduct &product)
{
    // A cost that cannot be turned into Money is priced at 0.
    return Money::fromDouble(product.cost.value()).value_or(Money());
}

Money AgrovetCatalogCart::unitPrice(const AgrovetProduct &product) const
{
    if (m_policyCheckout) {
        const auto it = m_creditPrices.constFind(product.productId.value());
        if (it != m_creditPrices.cend())
            return *it;
    }
    return cashPrice(product);
}

void AgrovetCatalogCart::setCartQuantity(const QString &productId, qint64 quantity)
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).first != productId)
            continue;
        if (quantity > 0)
            m_lines[i].second = quantity;
        else
            m_lines.removeAt(i);
        // Returning here is needed after removeAt, which shifts the later lines, and it is enough
        // because a product has at most one line.
        return;
    }
    if (quantity > 0)
        m_lines.append({productId, quantity});
}

void AgrovetCatalogCart::updateCart(const QString &productId)
{
    // An unknown product has quantity 0, so the first call appends a line with 1.
    setCartQuantity(productId, quantityOf(productId) + 1);
}

qint64 AgrovetCatalogCart::quantityOf(const QString &productId) const
{
    for (const auto &line : m_lines) {
        if (line.first == productId)
            return line.second;
    }
    return 0;
}

Money AgrovetCatalogCart::cartTotalCost() const
{
    Money total;
    for (const auto &line : m_lines) {
        // Two units at 6500 and one at 4200 give 13000 + 4200 = 17200.
        if (const AgrovetProduct *p = product(line.first))
            total += unitPrice(*p) * line.second;
    }
    return total;
}

qint64 AgrovetCatalogCart::cartTotalItemCount() const
{
    qint64 count = 0;
    for (const auto &line : m_lines)
        count += line.second;
    return count;
}

QList<AgrovetProduct> AgrovetCatalogCart::visibleProducts(const QString &activeCategory) const
{
    QList<AgrovetProduct> out;
    // A catalogue holds few distinct category labels: each is matched against the filter once.
    QHash<QString, bool> passes;
    for (const AgrovetProduct &p : m_products) {
        const QString &category = p.category.value();
        auto it = passes.constFind(category);
        if (it == passes.cend())
            it = passes.insert(category, AgrovetCategoryUtils::productInFilter(category, activeCategory));
        if (*it)
            out.append(p);
    }
    return out;
}

namespace {

// The match is case-sensitive and on parts of words, so callers lower-case the text first and the
// words must be written in lower case.
bool artContainsAny(const QString &text, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char *w) { return text.contains(QLatin1String(w)); });
}

} // namespace

namespace AgrovetCategoryArt {

// The order of the tests decides when several words fit: "Hybrid Fertilizer" gives "fertilizer",
// and "Seed Spray" gives "seed". Moving a row changes such results.
QString pictureKey(const QString &category)
{
    const QString c = category.toLower();
    if (artContainsAny(c, {"fertilizer", "foliar", "booster"}))
        return QStringLiteral("fertilizer");
    if (artContainsAny(c, {"seed", "hybrid"}))
        return QStringLiteral("seed");
    if (artContainsAny(c, {"pesticide", "fungicide", "crop protection", "spray"}))
        return QStringLiteral("crop_protection");
    if (artContainsAny(c, {"feed", "vet", "animal", "livestock"}))
        return QStringLiteral("animal_health");
    if (artContainsAny(c, {"equipment", "tool", "hardware"}))
        return QStringLiteral("tools");
    return QStringLiteral("general");
}

QString pictureAddress(const QString &category)
{
    const QString pattern = BuildSettings::agrovetCategoryPictureTemplate();
    if (pattern.isEmpty())
        return {};
    QString address = pattern;
    // replace() edits the string in place, hence the non-const copy of the template.
    return address.replace(QLatin1String("{key}"), pictureKey(category));
}

// Its words and order differ from those of pictureKey, so the two can part ways: "Crop Protection"
// gives the icon "eco" through "crop", but the picture key "crop_protection".
QString fallbackIcon(const QString &category)
{
    const QString c = category.toLower();
    if (artContainsAny(c, {"fertilizer", "crop"}))
        return QStringLiteral("eco");
    if (artContainsAny(c, {"pesticide", "fungicide", "spray"}))
        return QStringLiteral("pest_control");
    if (artContainsAny(c, {"seed"}))
        return QStringLiteral("grass");
    if (artContainsAny(c, {"vet", "livestock", "animal"}))
        return QStringLiteral("pets");
    if (artContainsAny(c, {"equipment", "tool", "sprayer"}))
        return QStringLiteral("hardware");
    if (artContainsAny(c, {"water", "irrigation"}))
        return QStringLiteral("water_drop");
    return QStringLiteral("agriculture");
}

} // namespace AgrovetCategoryArt

namespace CartQuantityText {

std::optional<qint64> typed(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<qint64> value = parseWholeNumber(trimmed);
    if (!value || *value < 0)
        return std::nullopt;
    // Negatives are already refused, so in effect only the upper limit bites: "12000" becomes
    // 9999, while "-3" gives none. "0" is a valid result, and setCartQuantity removes the line for
    // it.
    return std::clamp<qint64>(*value, 0, AgrovetCatalogCart::kMaxQuantity);
}

std::optional<qint64> committed(const QString &text)
{
    // Shares the rule used while typing, so a value accepted in the field is not judged
    // differently on commit.
    return typed(text);
}

} // namespace CartQuantityText
