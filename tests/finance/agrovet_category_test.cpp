// The agrovet category vocabulary and its picker.
#include "domain/agrovet_category_utils.h"
#include "finance_fixture.h"
#include "widgets/agrovet/agrovet_category_picker.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using Cat = AgrovetCategoryUtils;

// Wraps the texts in a QVariantList inside a QVariant, the list form that the selection functions
// accept. A bare QString in a QVariant is not a list to them, as a check further down shows.
QVariant categoryList(std::initializer_list<const char *> entries)
{
    QVariantList list;
    for (const char *entry : entries)
        list.append(QString::fromUtf8(entry));
    return list;
}

TEST(AgrovetCategory, SlugAndCanonicalLabels)
{
    // The slug is lower case, with each space turned into an underscore and "&" spelled "and".
    // Outer spaces are not trimmed, so " Crop Protection " keeps an underscore at both ends.
    EXPECT_EQ(Cat::slug(QStringLiteral("Foliar & Boosters")), QStringLiteral("foliar_and_boosters"));
    EXPECT_EQ(Cat::slug(QStringLiteral(" Crop Protection ")), QStringLiteral("_crop_protection_"));
    // Several labels contain words of two categories and pin which one wins: "foliar fertilizer"
    // goes to foliar rather than fertilizers, "crop seeds" to crop protection rather than seeds,
    // and "crop protection gear" to crop protection rather than wear. "protective" alone is not
    // enough: with "gear" it matches, with "clothing" it does not.
    const struct {
        const char *label;
        const char *category; // null: none
    } cases[] = {
        {"fertilizer", "Fertilizers"},           {"NPK Fertilisers", "Fertilizers"},
        {"fertil", "Fertilizers"},               {"Seeds and Hybrids", "Seeds & Hybrids"},
        {"foliar fertilizer", "Foliar & Boosters"}, {"foliar_booster", "Foliar & Boosters"},
        {"crop seeds", "Crop Protection"},       {"Pesticides", "Crop Protection"},
        {"protective gear", "Protective Wear"},  {"crop protection gear", "Crop Protection"},
        {"protective clothing", nullptr},        {"farm tools", "Tools & Equipment"},
        {"", nullptr},                           {"   ", nullptr},
        {"Veterinary", nullptr},                 {" tools & equipment ", "Tools & Equipment"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> got = Cat::canonicalLabel(QString::fromUtf8(c.label));
        // The null test must come first: QString::fromUtf8(nullptr) gives a null QString, and an
        // empty optional never equals a QString, so the "none" rows would fail.
        if (c.category)
            EXPECT_EQ(got, QString::fromUtf8(c.category)) << c.label;
        else
            EXPECT_FALSE(got.has_value()) << c.label;
    }
}

TEST(AgrovetCategory, StorageSelectionAndMatching)
{
    // "seeds" and "Seeds & Hybrids" reduce to the same label and are stored once. An unknown name
    // such as "Veterinary" is kept as it was written, not dropped.
    EXPECT_EQ(Cat::normalizeForStorage(QStringList{QStringLiteral("seeds"), QStringLiteral("Seeds & Hybrids"),
                                                   QStringLiteral("Veterinary")}),
              (QStringList{QStringLiteral("Seeds & Hybrids"), QStringLiteral("Veterinary")}));
    // The result does not follow the input: tools came first but is stored after fertilizers. The
    // blank entry disappears and the second spelling of tools adds nothing.
    EXPECT_EQ(Cat::normalizeForStorage(QStringList{QStringLiteral("tools"), QStringLiteral(" "), QStringLiteral("fertilizer"),
                                                   QStringLiteral("Tools & Equipment")}),
              (QStringList{QStringLiteral("Fertilizers"), QStringLiteral("Tools & Equipment")}));

    // A missing selection means no restriction, so a null value, an empty list and a value of the
    // wrong type each give the whole catalogue.
    EXPECT_EQ(Cat::canonicalizeSelection(QVariant()), Cat::catalogCategories());
    EXPECT_EQ(Cat::canonicalizeSelection(QVariant(QVariantList())), Cat::catalogCategories());
    EXPECT_EQ(Cat::canonicalizeSelection(QVariant(QStringLiteral("Fertilizers"))), Cat::catalogCategories())
        << "a text is not a list";
    // A list that has entries, none of them known, gives an empty result. It must not fall back to
    // the whole catalogue as an empty list does.
    EXPECT_TRUE(Cat::canonicalizeSelection(categoryList({"Veterinary"})).isEmpty());
    // Order here is that of first mention, unlike the storage form: "seed" gives seeds, the blank
    // is skipped, "fertilizer" comes second and the last entry repeats the first.
    EXPECT_EQ(Cat::canonicalizeSelection(categoryList({"seed", "", "fertilizer", "Seeds & Hybrids"})),
              (QStringList{QStringLiteral("Seeds & Hybrids"), QStringLiteral("Fertilizers")}));
    EXPECT_EQ(Cat::categoriesForPartnership(categoryList({"Protective Wear", "crop care"})),
              (QStringList{QStringLiteral("Protective Wear"), QStringLiteral("Crop Protection")}));

    // Crop protection and protective wear match each other although canonicalLabel keeps them as
    // two labels.
    EXPECT_TRUE(Cat::matches(QStringLiteral("Crop Protection"), QStringLiteral("Protective Wear")));
    EXPECT_FALSE(Cat::matches(QStringLiteral("Tools & Equipment"), QStringLiteral("Protective Wear")));
    EXPECT_TRUE(Cat::matches(QStringLiteral("fertilizer"), QStringLiteral("NPK Fertilisers")));
    // An empty store list supports every category asked for here, and so do the filter "All" and
    // an empty filter, whatever the store lists.
    EXPECT_TRUE(Cat::storeSupportsCategory(QStringList(), QStringLiteral("Seeds & Hybrids")));
    EXPECT_TRUE(Cat::storeSupportsCategory(QStringList{QStringLiteral("tools")}, QStringLiteral("All")));
    EXPECT_TRUE(Cat::storeSupportsCategory(QStringList{QStringLiteral("tools")}, QString()));
    EXPECT_FALSE(Cat::storeSupportsCategory(QStringList{QStringLiteral("tools")}, QStringLiteral("Seeds & Hybrids")));
    EXPECT_TRUE(Cat::isProductEligible(QStringLiteral("Seeds"), QVariant()));
    EXPECT_FALSE(Cat::isProductEligible(QStringLiteral("Seeds"), categoryList({"Fertilizers"})));
    EXPECT_TRUE(Cat::productInFilter(QStringLiteral("hybrid maize seed"), QStringLiteral("Seeds & Hybrids")));
    EXPECT_EQ(Cat::iconFor(QStringLiteral("Fertilizers")), QStringLiteral("grain"));
    EXPECT_EQ(Cat::iconFor(QStringLiteral("fertilizers")), QStringLiteral("category")) << "exact label only";
}

class AgrovetCategoryPickerTest : public PlatformFixture
{
};

TEST_F(AgrovetCategoryPickerTest, ReportsNewSelectionsAndKeepsNone)
{
    // Each callback adds a set, so first() and last() can be compared across taps. The list is
    // declared before the host, so it outlives the picker that writes to it by reference.
    QList<QSet<QString>> reported;
    const QSet<QString> start{QStringLiteral("Fertilizers"), QStringLiteral("Crop Protection")};
    QWidget host;
    host.resize(520, 420);
    auto *picker = new AgrovetCategoryPicker(
        start, [&](const QSet<QString> &s) { reported.append(s); }, Cat::catalogCategories(), std::nullopt, &host);
    picker->resize(500, 400);
    // isVisible() is true for a child only while its window is shown, so the error label check at
    // the end depends on this call.
    host.show();
    EXPECT_EQ(picker->findChild<QLabel *>(QStringLiteral("categoryCount"))->text(),
              QStringLiteral("2 of 6 selected · Duvevor can only use cooperative credit on products in these catalog sections."));

    AgrovetCategoryTile *seeds = nullptr;
    for (AgrovetCategoryTile *tile : picker->findChildren<AgrovetCategoryTile *>())
        if (tile->category() == QLatin1String("Seeds & Hybrids"))
            seeds = tile;
    ASSERT_NE(seeds, nullptr);
    seeds->click();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.last(), start + QSet<QString>{QStringLiteral("Seeds & Hybrids")});
    // The picker does not change what it shows by itself: a second tap starts from the
    // same selection and gives the same set again.
    seeds->click();
    EXPECT_EQ(reported.last(), reported.first());
    // Feeds the reported set back, as the owner of the picker has to. Only now does the seeds tile
    // count as selected, so the next tap removes it.
    picker->setSelected(reported.last());
    seeds->click();
    EXPECT_EQ(reported.last(), start) << "tapping a selected tile removes it";

    picker->findChild<QPushButton *>(QStringLiteral("categorySelectAll"))->click();
    EXPECT_EQ(reported.last().size(), 6);
    picker->findChild<QPushButton *>(QStringLiteral("categoryClear"))->click();
    EXPECT_TRUE(reported.last().isEmpty());

    // The dialogs give the error only while nothing is selected: picture that state.
    picker->setSelected(reported.last());
    picker->setErrorText(QStringLiteral("Select at least one product category."));
    EXPECT_TRUE(picker->findChild<QLabel *>(QStringLiteral("categoryError"))->isVisible());
    EXPECT_TRUE(picker->findChild<QLabel *>(QStringLiteral("categoryHeading"))->property("inError").toBool());
    saveSnapshot(&host, QStringLiteral("finance_category_picker_error"));
}

} // namespace
