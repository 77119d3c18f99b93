// The catalogue's cart and prices, the quantity field's reading, the category art, the
// row mapping of the store directory and the farmer's standing.
#include "agrovet_fixture.h"

#include "l10n/money_format.h"
#include "services/agrovet/agrovet_catalog_cart.h"
#include "services/agrovet/agrovet_store_values.h"

#include <gtest/gtest.h>

namespace {

using AgrovetTest::product;

// policy selects how the cart prices: true takes a product's credit price where one exists, false
// charges cash. Products and credit prices are the same in both modes, so a difference such as
// 3200 against 3500 for dap comes from the mode alone.
AgrovetCatalogCart rulesCart(bool policy = false)
{
    AgrovetCatalogCart cart(policy);
    // Only dap gets a credit price, which leaves seed to exercise the fallback to cash. The half
    // unit in the seed price keeps a fraction in the sums.
    cart.setProducts({product("dap", "DAP 50kg", 3500), product("seed", "Hybrid Seed", 1200.5, "Seeds & Hybrids"),
                      product("rake", "Harvest Rake", 2100, "Tools & Equipment")},
                     {{QStringLiteral("dap"), Money::fromWhole(3200)}});
    return cart;
}

// Flattens the cart to text in line order, so one comparison checks ids, quantities, order and the
// absence of leftover lines. Seed at 5 followed by dap at 1 gives seed=5,dap=1.
QString rulesLines(const AgrovetCatalogCart &cart)
{
    QStringList out;
    for (const auto &[id, quantity] : cart.lines())
        out << id + QLatin1Char('=') + QString::number(quantity);
    return out.join(QLatin1Char(','));
}

// One scenario: act runs on a fresh direct-checkout cart, and lines is the rulesLines text
// expected afterwards. name also becomes the suffix of the generated test, so it must be unique in
// the suite and hold only letters, digits or underscores.
struct CartStep {
    const char *name;
    std::function<void(AgrovetCatalogCart &)> act;
    const char *lines;
};

class AgrovetCartSteps : public ::testing::TestWithParam<CartStep>
{
};

TEST_P(AgrovetCartSteps, LinesKeepTheirPlaceAndZeroRemoves)
{
    AgrovetCatalogCart cart = rulesCart();
    GetParam().act(cart);
    EXPECT_EQ(rulesLines(cart), QString::fromUtf8(GetParam().lines)) << GetParam().name;
}

// In newLineGoesLast, seed is added before dap; setting seed to 5 afterwards must change it in
// place, not move it behind dap. The two removal cases add a line first, while the last case sets
// zero on an empty cart, where no line may appear.
INSTANTIATE_TEST_SUITE_P(
    Cart, AgrovetCartSteps,
    ::testing::Values(
        CartStep{"addTwice", [](AgrovetCatalogCart &c) { c.updateCart("dap"); c.updateCart("dap"); }, "dap=2"},
        CartStep{"newLineGoesLast", [](AgrovetCatalogCart &c) { c.updateCart("seed"); c.updateCart("dap"); c.setCartQuantity("seed", 5); }, "seed=5,dap=1"},
        CartStep{"minusOnOneRemoves", [](AgrovetCatalogCart &c) { c.updateCart("dap"); c.setCartQuantity("dap", 0); }, ""},
        CartStep{"negativeRemoves", [](AgrovetCatalogCart &c) { c.updateCart("rake"); c.setCartQuantity("rake", -1); }, ""},
        CartStep{"zeroForUnknownAddsNothing", [](AgrovetCatalogCart &c) { c.setCartQuantity("dap", 0); }, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AgrovetCartTotals, ExactSumsItemCountAndPolicyPrices)
{
    // 1500.10 has no exact binary form, so a sum kept in doubles could drift. The total is
    // compared with an amount parsed from text and must equal it exactly.
    AgrovetCatalogCart direct(false);
    direct.setProducts({product("a", "A", 1500.10), product("b", "B", 1500.10), product("c", "C", 1500.10)});
    for (const char *id : {"a", "b", "c"})
        direct.updateCart(QString::fromLatin1(id));
    EXPECT_EQ(direct.cartTotalCost(), *Money::parse(u"4500.30"));
    EXPECT_EQ(direct.cartTotalItemCount(), 3);

    AgrovetCatalogCart policy = rulesCart(true);
    policy.setCartQuantity("dap", 3);
    policy.setCartQuantity("seed", 2);
    policy.setCartQuantity("ghost", 4); // a product no longer listed counts 0
    EXPECT_EQ(policy.unitPrice(*policy.product("dap")), Money::fromWhole(3200)) << "credit price";
    EXPECT_EQ(policy.unitPrice(*policy.product("seed")), *Money::parse(u"1200.5")) << "no credit price: cash";
    // dap gives 3 x 3200 = 9600 and seed 2 x 1200.5 = 2401, together 12001.
    EXPECT_EQ(policy.cartTotalCost(), *Money::parse(u"12001"));
    // The ghost line adds no cost, but its quantity still counts here: 3 + 2 + 4 = 9.
    EXPECT_EQ(policy.cartTotalItemCount(), 9);
    // Both temporary carts live until the end of the full expression, so the product taken from
    // the second is still valid while the first prices it.
    EXPECT_EQ(rulesCart(false).unitPrice(*rulesCart(false).product("dap")), Money::fromWhole(3500))
        << "a direct checkout ignores credit prices";
}

TEST(AgrovetCartTotals, CostFromJsonIsReadFromItsDecimalText)
{
    // 2.675 has no exact binary form; read from its text it rounds half away to 2.68.
    const AgrovetProduct p = AgrovetStoreValues::listedProduct(AgrovetTest::obj(R"({"product_id":"x","cost":2.675})").toVariantMap(),
                                                               QStringLiteral("store_a"));
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The expected 2.68 needs the decimal digits to survive from the JSON to the price.
    EXPECT_EQ(AgrovetCatalogCart::cashPrice(p).toFixed(2), QStringLiteral("2.68"));
    EXPECT_EQ(formatFacilityMoney(QStringLiteral("KES"), 2, AgrovetCatalogCart::cashPrice(p)), QStringLiteral("KES 2.68"));
}

TEST(AgrovetCartTotals, VisibleProductsFollowTheCategoryFilter)
{
    const AgrovetCatalogCart cart = rulesCart();
    // The word All and a null category both mean no filter and return the whole list.
    EXPECT_EQ(cart.visibleProducts(QStringLiteral("All")).size(), 3);
    EXPECT_EQ(cart.visibleProducts(QString()).size(), 3);
    ASSERT_EQ(cart.visibleProducts(QStringLiteral("Fertilizers")).size(), 1);
    // The singular, lower-case spelling must reach the same category as the listed name.
    EXPECT_EQ(cart.visibleProducts(QStringLiteral("fertilizer")).first().productId.value(), QStringLiteral("dap"));
    EXPECT_TRUE(cart.visibleProducts(QStringLiteral("Protective Wear")).isEmpty());
}

struct QuantityTextCase {
    const char *text;
    // No value means the text is ignored. That differs from 0, which is a real quantity and
    // removes the line when it reaches the cart.
    std::optional<qint64> value;
};

TEST(AgrovetQuantityText, TypedTextsAreReadOrIgnored)
{
    // Surrounding spaces and leading zeros are accepted, and 99999 is capped at 9999 rather than
    // refused. Blank, negative, fractional and non-numeric texts are ignored.
    const QuantityTextCase cases[] = {{"12", 12}, {" 7 ", 7}, {"0", 0}, {"", std::nullopt}, {"  ", std::nullopt},
                                      {"-3", std::nullopt}, {"2.5", std::nullopt}, {"abc", std::nullopt},
                                      {"99999", 9999}, {"0042", 42}};
    for (const QuantityTextCase &c : cases)
        EXPECT_EQ(CartQuantityText::typed(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(AgrovetCategoryArtTable, FirstMatchingRowWins)
{
    // Picture and icon are decided independently, so a change to one must not be assumed to carry
    // over to the other. Irrigation kit has its own water_drop icon but the general picture;
    // Fertilizers and Foliar & Boosters share a picture and differ in icon.
    const struct {
        const char *category;
        const char *picture;
        const char *icon;
    } cases[] = {
        {"Fertilizers", "fertilizer", "eco"},
        {"Foliar & Boosters", "fertilizer", "agriculture"},
        {"Crop Protection", "crop_protection", "eco"},
        {"Seeds & Hybrids", "seed", "grass"},
        {"sprayer", "crop_protection", "pest_control"},
        {"Vet supplies", "animal_health", "pets"},
        {"Tools & Equipment", "tools", "hardware"},
        {"Irrigation kit", "general", "water_drop"},
        {"Inputs", "general", "agriculture"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AgrovetCategoryArt::pictureKey(QString::fromUtf8(c.category)), QString::fromUtf8(c.picture)) << c.category;
        EXPECT_EQ(AgrovetCategoryArt::fallbackIcon(QString::fromUtf8(c.category)), QString::fromUtf8(c.icon)) << c.category;
    }
}

TEST(AgrovetDirectoryRows, StoresAndProductsTakeTheirDefaults)
{
    using AgrovetTest::obj;
    // A store without an id is rejected as a whole, even though it has a name.
    EXPECT_FALSE(AgrovetStoreValues::syncedStore(obj(R"({"store_id":"","name":"X"})").toVariantMap()));
    // Both spellings normalize to Fertilizers and the duplicate is dropped, so two entries become
    // one.
    const AgrovetStore merged = *AgrovetStoreValues::syncedStore(
        obj(R"({"store_id":"s1","categories_supported":["fertilizer","Fertilizers"]})").toVariantMap());
    EXPECT_EQ(merged.categoriesSupported, QStringList{QStringLiteral("Fertilizers")});
    EXPECT_EQ(merged.name.value(), QStringLiteral("Agrovet Store"));
    EXPECT_EQ(merged.location.value(), QStringLiteral("Main Branch"));
    // An empty list and a value that is not a list are treated alike: the store gets the full set
    // of six categories, not none.
    for (const char *row : {R"({"store_id":"s2","categories_supported":[]})", R"({"store_id":"s2","categories_supported":"Seeds"})"})
        EXPECT_EQ(AgrovetStoreValues::syncedStore(obj(row).toVariantMap())->categoriesSupported.size(), 6) << row;

    // The numeric id 7 becomes text, the county stands in for the absent location, and the absent
    // distance reads as 2.5.
    const AgrovetStore listed = AgrovetStoreValues::listedStore(obj(R"({"id":7,"county":"Nyeri","is_verified":"yes"})").toVariantMap());
    EXPECT_EQ(listed.storeId.value(), QStringLiteral("7"));
    EXPECT_EQ(listed.location.value(), QStringLiteral("Nyeri"));
    EXPECT_EQ(listed.distanceKm, 2.5);
    EXPECT_FALSE(listed.isVerified) << "only a true is_verified counts";

    // With only an id in the row, the store id comes from the second argument and the rest from
    // defaults.
    const AgrovetProduct p = AgrovetStoreValues::listedProduct(obj(R"({"id":"p9"})").toVariantMap(), QStringLiteral("s1"));
    EXPECT_EQ(p.stockQuantity, 50);
    EXPECT_EQ(p.reorderLevel, 10);
    EXPECT_EQ(p.agrovetStoreId.value(), QStringLiteral("s1"));
    EXPECT_EQ(p.name.value(), QStringLiteral("Farm Input"));
    EXPECT_EQ(p.category.value(), QStringLiteral("Inputs"));
}

TEST(AgrovetDirectoryRows, StoreViewArgumentRoundTrips)
{
    const AgrovetStore original = AgrovetTest::store();
    const std::optional<AgrovetStore> back = AgrovetStoreValues::storeFromVariant(AgrovetStoreValues::storeToMap(original));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->storeId.value(), original.storeId.value());
    EXPECT_EQ(back->location.value(), original.location.value());
    EXPECT_EQ(back->distanceKm, original.distanceKm);
    EXPECT_FALSE(AgrovetStoreValues::storeFromVariant(QStringLiteral("store_a")));
}

using AgrovetStandingTest = AgrovetStateTest;

TEST_F(AgrovetStandingTest, VerifiedTwoHectaresAndATonne)
{
    // The same standing feeds the limit, the tier and the score, so a change to any of these
    // formulas shows up here.
    giveStanding(2, 1000);
    EXPECT_EQ(state().legacyCalculatedCreditLimit(), Money::fromWhole(60000));
    EXPECT_EQ(state().creditTier(), QStringLiteral("Gold Prime"));
    EXPECT_EQ(state().farmerCreditScore(), 847);
    // Dropping the verification, the plots and the batches together empties the limit and lowers
    // the score by 400, from 847 to 447. The score keeps a base and does not fall to zero.
    state().kycStatus = QStringLiteral("Draft");
    state().plotList.clear();
    state().batchList.clear();
    EXPECT_EQ(state().availableCreditLimit(), Money());
    EXPECT_EQ(state().farmerCreditScore(), 447);
}

TEST_F(AgrovetStandingTest, CreditAtAPartnership)
{
    giveStanding();
    state().farmerPartnerAgrovets = {
        {{QStringLiteral("partnership_id"), QStringLiteral("p-1")}, {QStringLiteral("available_credit_at_partnership"), 12500.5}},
        {{QStringLiteral("partnership_id"), QStringLiteral("p-neg")}, {QStringLiteral("available_credit_at_partnership"), -40}},
    };
    EXPECT_EQ(state().availableCreditForPartnership(QStringLiteral("p-1")), *Money::parse(u"12500.5"));
    // A negative balance is floored at zero. It must not fall through to the farmer's general
    // limit, as the unknown, blank and absent ids below do.
    EXPECT_EQ(state().availableCreditForPartnership(QStringLiteral("p-neg")), Money());
    EXPECT_EQ(state().availableCreditForPartnership(QStringLiteral("p-unknown")), Money::fromWhole(60000));
    EXPECT_EQ(state().availableCreditForPartnership(QStringLiteral("  ")), Money::fromWhole(60000));
    EXPECT_EQ(state().availableCreditForPartnership(std::nullopt), Money::fromWhole(60000));
}

} // namespace
