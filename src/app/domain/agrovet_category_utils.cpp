/*
 * Sorts free-form category labels into a fixed catalogue of six and answers filter and eligibility
 * questions on that basis. A label is reduced to a slug, looked up in the catalogue and then tried
 * against keywords; comparing two labels does this for both sides and falls back to a shared
 * keyword. Lists arriving as QVariant are first unpacked to texts, and where a list restricts
 * something, a missing or empty one lifts the restriction. Nothing is kept between calls but
 * constant tables.
 */
#include "domain/agrovet_category_utils.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// The keyword rules of canonicalLabel, first match wins: the foliar rules come before the
// fertiliser rule ("foliar fertilizer" is a booster), the crop rule before the seed rules
// ("crop seeds" is crop protection).
const std::initializer_list<std::pair<const char *, int>> kCategoryKeywordRules = {
    {"foliar", 1}, {"booster", 1}, {"fertil", 0}, {"crop", 2}, {"pestic", 2},
    {"seed", 3},   {"hybrid", 3},  {"tool", 4},   {"equipment", 4},
};

// The keywords by which two labels match, in the order they are tested.
const std::initializer_list<const char *> kCategoryMatchKeywords = {"fertil", "crop", "seed", "tool", "protect", "foliar"};

QString categoryEntryText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

} // namespace

const QStringList &AgrovetCategoryUtils::catalogCategories()
{
    // canonicalLabel picks entries by position (0 to 5) and canonicalizeSelection takes the first
    // one that matches, so reordering this list changes what labels resolve to.
    static const QStringList categories = {
        QStringLiteral("Fertilizers"),     QStringLiteral("Foliar & Boosters"), QStringLiteral("Crop Protection"),
        QStringLiteral("Seeds & Hybrids"), QStringLiteral("Tools & Equipment"), QStringLiteral("Protective Wear"),
    };
    return categories;
}

QString AgrovetCategoryUtils::slug(const QString &label)
{
    QString lower = label.toLower();
    // Has to come before the loop, which would fold the ampersand and its spaces into one
    // underscore: "Tools & Equipment" must give "tools_and_equipment", the same as "tools and
    // equipment", and not "tools_equipment".
    lower.replace(QStringLiteral(" & "), QStringLiteral(" and "));
    QString out;
    out.reserve(lower.size());
    bool inRun = false;
    for (QChar c : std::as_const(lower)) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(u'_');
            inRun = true;
        }
    }
    return out;
}

std::optional<QString> AgrovetCategoryUtils::canonicalLabel(const QString &label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString key = slug(trimmed);
    for (const QString &category : catalogCategories()) {
        if (slug(category) == key)
            return category;
    }
    // Reached only when no catalogue slug is equal: "Organic fertiliser" becomes
    // "organic_fertiliser", holds "fertil" and resolves to index 0, Fertilizers.
    for (const auto &[keyword, index] : kCategoryKeywordRules) {
        if (key.contains(QLatin1String(keyword)))
            return catalogCategories().at(index);
    }
    if (key.contains(QLatin1String("protect"))
        && (key.contains(QLatin1String("wear")) || key.contains(QLatin1String("gear"))))
        return catalogCategories().at(5);
    return std::nullopt;
}

QStringList AgrovetCategoryUtils::normalizeForStorage(const QStringList &labels)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &label : labels) {
        // Labels without a category are kept, trimmed, and duplicates are judged after the
        // mapping: "seeds", "Hybrid maize" and " Rope " are stored as "Rope" and "Seeds &
        // Hybrids".
        const QString value = canonicalLabel(label).value_or(label.trimmed());
        if (value.isEmpty() || seen.contains(value))
            continue;
        seen.insert(value);
        out.append(value);
    }
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return out;
}

QStringList AgrovetCategoryUtils::normalizeForStorage(const QVariant &labels)
{
    return normalizeForStorage(textList(labels).value_or(QStringList()));
}

// An empty label matches only another empty one.
bool AgrovetCategoryUtils::matches(const QString &a, const QString &b)
{
    const QString left = slug(canonicalLabel(a).value_or(a));
    const QString right = slug(canonicalLabel(b).value_or(b));
    if (left == right)
        return true;
    // Lets a label without a category still match: "Eye protection" resolves to nothing, yet its
    // slug shares "protect" with "protective_wear".
    for (const char *keyword : kCategoryMatchKeywords) {
        const QLatin1String word(keyword);
        if (left.contains(word) && right.contains(word))
            return true;
    }
    return false;
}

QStringList AgrovetCategoryUtils::canonicalizeSelection(const std::optional<QStringList> &selection)
{
    // No selection means the whole catalogue, but a selection in which no entry is recognised
    // gives an empty list.
    if (!selection || selection->isEmpty())
        return catalogCategories();
    QStringList out;
    for (const QString &entry : *selection) {
        const QString text = entry.trimmed();
        if (text.isEmpty())
            continue;
        std::optional<QString> category = canonicalLabel(text);
        if (!category) {
            for (const QString &candidate : catalogCategories()) {
                if (matches(candidate, text)) {
                    category = candidate;
                    break;
                }
            }
        }
        // The result follows the order of the selection, not of the catalogue, and holds each
        // category once.
        if (category && !out.contains(*category))
            out.append(*category);
    }
    return out;
}

QStringList AgrovetCategoryUtils::canonicalizeSelection(const QVariant &selection)
{
    return canonicalizeSelection(textList(selection));
}

QStringList AgrovetCategoryUtils::categoriesForPartnership(const QVariant &eligibleCategories)
{
    return canonicalizeSelection(eligibleCategories);
}

bool AgrovetCategoryUtils::isProductEligible(const QString &productCategory, const QVariant &eligibleCategories)
{
    // A value that is not a list ends up like an empty one: every product is eligible.
    const QStringList eligible = textList(eligibleCategories).value_or(QStringList());
    if (eligible.isEmpty())
        return true;
    return std::any_of(eligible.begin(), eligible.end(),
                       [&](const QString &entry) { return matches(productCategory, entry); });
}

bool AgrovetCategoryUtils::storeSupportsCategory(const QStringList &storeCategories, const QString &category)
{
    // A store that lists no categories is taken to carry them all.
    if (category.isEmpty() || category == allFilter() || storeCategories.isEmpty())
        return true;
    return std::any_of(storeCategories.begin(), storeCategories.end(),
                       [&](const QString &entry) { return matches(entry, category); });
}

bool AgrovetCategoryUtils::storeSupportsCategory(const QVariant &storeCategories, const QString &category)
{
    return storeSupportsCategory(textList(storeCategories).value_or(QStringList()), category);
}

bool AgrovetCategoryUtils::productInFilter(const QString &productCategory, const QString &filter)
{
    if (filter.isEmpty() || filter == allFilter())
        return true;
    return matches(productCategory, filter);
}

QString AgrovetCategoryUtils::iconFor(const QString &label)
{
    // Looked up by the exact label, without canonicalLabel: "Seeds & Hybrids" gives "grass", while
    // "seeds" gets the fallback "category".
    static const QHash<QString, QString> icons = {
        {QStringLiteral("All"), QStringLiteral("storefront")},
        {QStringLiteral("Fertilizers"), QStringLiteral("grain")},
        {QStringLiteral("Foliar & Boosters"), QStringLiteral("local_florist")},
        {QStringLiteral("Crop Protection"), QStringLiteral("pest_control")},
        {QStringLiteral("Seeds & Hybrids"), QStringLiteral("grass")},
        {QStringLiteral("Tools & Equipment"), QStringLiteral("agriculture")},
        {QStringLiteral("Protective Wear"), QStringLiteral("safety_divider")},
    };
    return icons.value(label, QStringLiteral("category"));
}

std::optional<QStringList> AgrovetCategoryUtils::textList(const QVariant &value)
{
    // A value that is no list, a single text included, gives nullopt, so a caller can tell it from
    // an empty list; null entries of a list stay in the result as empty texts.
    const int type = value.typeId();
    if (type == QMetaType::QStringList)
        return value.toStringList();
    if (type != QMetaType::QVariantList && type != QMetaType::QJsonArray)
        return std::nullopt;
    QStringList out;
    for (const QVariant &entry : value.toList())
        out.append(categoryEntryText(entry));
    return out;
}
