#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <optional>

// The six catalogue categories of farm inputs and the rules that fold the free-text labels
// of stores, products, partnerships and older data onto them ("fertilizer", "Seeds and
// hybrids", "foliar_booster"). All operations are pure.
//
// List arguments given as a QVariant take a list of any values (each entry read as text)
// and read anything else (absent, null, a text, a map) as no list.
class AgrovetCategoryUtils
{
public:
    // "Fertilizers", "Foliar & Boosters", "Crop Protection", "Seeds & Hybrids",
    // "Tools & Equipment", "Protective Wear": the order of every list of all categories.
    static const QStringList &catalogCategories();
    // The filter value that stands for every category (not a category itself).
    static QString allFilter() { return QStringLiteral("All"); }

    // Lower-cased, " & " read as " and ", every run outside a-z and 0-9 one "_":
    // "Foliar & Boosters" gives "foliar_and_boosters".
    static QString slug(const QString &label);
    // The catalogue category a label stands for (the same slug, else a keyword), or none.
    static std::optional<QString> canonicalLabel(const QString &label);
    // The list to store: each label's category, else the label trimmed; empty ones
    // dropped, each value once, sorted by character codes.
    static QStringList normalizeForStorage(const QStringList &labels);
    static QStringList normalizeForStorage(const QVariant &labels);
    // Whether two labels mean the same catalogue section (keywords make this wider than
    // canonicalLabel: "Crop Protection" matches "Protective Wear").
    static bool matches(const QString &a, const QString &b);
    // The categories of a selection, each once in first-seen order; all six for an
    // absent or empty list; empty when no entry is recognised.
    static QStringList canonicalizeSelection(const QVariant &selection);
    static QStringList canonicalizeSelection(const std::optional<QStringList> &selection);
    // The categories a partnership's eligible list allows (canonicalizeSelection of it).
    static QStringList categoriesForPartnership(const QVariant &eligibleCategories);
    // Whether a product may be bought on credit under an eligible list (an empty list
    // allows everything).
    static bool isProductEligible(const QString &productCategory, const QVariant &eligibleCategories);
    // Whether a store serves a category ("All", an empty category or an empty store list
    // always do). The second form fits IsarService::setCategoryMatcher.
    static bool storeSupportsCategory(const QVariant &storeCategories, const QString &category);
    static bool storeSupportsCategory(const QStringList &storeCategories, const QString &category);
    // Whether a product passes a catalogue filter ("All" or empty: always).
    static bool productInFilter(const QString &productCategory, const QString &filter);
    // The icon name of a label (exact label; ShellIcon draws the names): "storefront" for
    // "All", "grain", "local_florist", "pest_control", "grass", "agriculture",
    // "safety_divider" for the six, "category" for anything else.
    static QString iconFor(const QString &label);

    // The entries of a list value as texts (see the class comment); none for no list.
    static std::optional<QStringList> textList(const QVariant &value);
};
