// The pure rules of the facility application wizard and the farmer roster.
#include "services/facility_admin/aggregator_registration_rules.h"
#include "services/facility_admin/farmer_roster_rules.h"
#include "utils/aggregator_primary_facility_type.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

namespace AR = AggregatorRegistrationRules;
namespace FR = FarmerRosterRules;

// Parses real JSON so that the row has the shapes a backend reply has: a null is a key that is
// present with a null value, and an array is a variant list. Malformed text gives an empty map,
// which looks like a row with no fields.
QVariantMap registrationRow(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

// The stored text is split at its last comma, so "Kampala, Central, Uganda " gives the region
// "Kampala, Central" and the country "Uganda" without the trailing space. Text without a comma is
// all region. A country the wizard does not list, like Mexico here, becomes "Other" with the name
// kept beside it.
TEST(FacilityRegistrationRulesTest, StoredCountyFillsRegionAndCountry)
{
    // An empty optional means the prefill says nothing about that field, which is different from
    // an empty text.
    struct Case {
        const char *county;
        const char *region;
        std::optional<QString> country;
        std::optional<QString> other;
    } cases[] = {
        {"Nakuru, Kenya", "Nakuru", QStringLiteral("Kenya"), std::nullopt},
        {"Jalisco, Mexico", "Jalisco", QStringLiteral("Other"), QStringLiteral("Mexico")},
        {"Kisumu", "Kisumu", std::nullopt, std::nullopt},
        {"Kampala, Central, Uganda ", "Kampala, Central", QStringLiteral("Uganda"), std::nullopt},
    };
    for (const Case &c : cases) {
        // Names the row in any failure, since all the cases share the same three expectations.
        SCOPED_TRACE(c.county);
        const AR::Prefill prefill = AR::prefillFrom({{QStringLiteral("county"), QString::fromUtf8(c.county)}});
        EXPECT_EQ(prefill.region, QString::fromUtf8(c.region));
        EXPECT_EQ(prefill.country, c.country);
        EXPECT_EQ(prefill.otherCountry, c.other);
    }
}

// The prefill is a filter as well as a copy: values the wizard cannot show are dropped so that
// they do not come back as hidden choices.
TEST(FacilityRegistrationRulesTest, StoredApplicationKeepsOnlyWhatTheWizardOffers)
{
    const AR::Prefill prefill = AR::prefillFrom(registrationRow(
        R"({"business_name": "Sarunga", "storage_capacity_mt": 500.0, "kra_pin": null,
            "commodities": [" Coffee Beans ", "Cocoa", "", "Tea Leaves", "Coffee Beans"], "primary_facility_type": "mill"})"));
    EXPECT_EQ(prefill.businessName, QStringLiteral("Sarunga"));
    // The capacity takes the stored real's text form.
    EXPECT_EQ(prefill.capacity, QStringLiteral("500.0"));
    // Fractions keep their own digits without padding, and a capacity stored as text passes
    // through as it is.
    EXPECT_EQ(AR::prefillFrom(registrationRow(R"({"storage_capacity_mt": 12.25})")).capacity, QStringLiteral("12.25"));
    EXPECT_EQ(AR::prefillFrom(registrationRow(R"({"storage_capacity_mt": "750"})")).capacity, QStringLiteral("750"));
    EXPECT_EQ(prefill.kraPin, std::nullopt) << "a missing value keeps the field's text";
    // "mill" is not one of the offered types, so nothing is chosen. The "dry_mill" row further
    // down shows that a known type does come through.
    EXPECT_EQ(prefill.facilityType, std::nullopt);
    // Of the five stored entries, " Coffee Beans " is trimmed and kept, "Cocoa" and the empty text
    // are dropped, "Tea Leaves" is kept, and the second "Coffee Beans" counts as a duplicate of
    // the first.
    EXPECT_EQ(prefill.commodities, (QStringList{QStringLiteral("Coffee Beans"), QStringLiteral("Tea Leaves")}));
    EXPECT_EQ(AR::prefillFrom({{QStringLiteral("primary_facility_type"), QStringLiteral("dry_mill")}}).facilityType,
              QStringLiteral("dry_mill"));
    // A single text where a list belongs gives no commodities, not a list of one.
    EXPECT_TRUE(AR::prefillFrom({{QStringLiteral("commodities"), QStringLiteral("Coffee Beans")}}).commodities.isEmpty());
}

TEST(FacilityRegistrationRulesTest, CapacityMustBeANumber)
{
    struct Case {
        const char *text;
        std::optional<double> value;
        std::optional<QString> error;
    } cases[] = {
        {"500", 500.0, std::nullopt},
        {" 12.5 ", 12.5, std::nullopt},
        {"0", 0.0, std::nullopt},
        {"", std::nullopt, QStringLiteral("Capacity required")},
        {"   ", std::nullopt, QStringLiteral("Capacity required")},
        {"five hundred", std::nullopt, QStringLiteral("Enter the capacity as a number of metric tons")},
        {"-3", std::nullopt, QStringLiteral("Enter the capacity as a number of metric tons")},
        {"inf", std::nullopt, QStringLiteral("Enter the capacity as a number of metric tons")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AR::parseCapacity(QString::fromUtf8(c.text)), c.value);
        EXPECT_EQ(AR::capacityError(QString::fromUtf8(c.text)), c.error);
    }
    // The step index counts from zero and the chip from one, so index 1 reads "Step 2".
    EXPECT_EQ(AR::stepChipText(1), QStringLiteral("Step 2 of 4: Location"));
    // The way back from the prefill's split: when the choice is "Other", the typed name is used,
    // trimmed.
    EXPECT_EQ(AR::chosenCountry(QStringLiteral("Other"), QStringLiteral(" Mexico ")), QStringLiteral("Mexico"));
}

// Only the exact code "dry_mill" changes the label. Capitals, a leading space, another type or no
// type at all give the default, so the code is compared without any tidying.
TEST(FacilityRegistrationRulesTest, WalkInEntryFollowsTheFacilityType)
{
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {QStringLiteral("dry_mill"), "Parchment reception"}, {QStringLiteral("collection_hub"), "Walk-in Intake"},
        {QStringLiteral("wet_mill"), "Walk-in Intake"},      {std::nullopt, "Walk-in Intake"},
        {QStringLiteral("DRY_MILL"), "Walk-in Intake"},      {QStringLiteral(" dry_mill"), "Walk-in Intake"},
    };
    for (const auto &[type, label] : cases)
        EXPECT_EQ(AggregatorPrimaryFacilityType::receiveProduceWalkInNavLabel(type), QString::fromLatin1(label))
            << type.value_or(QStringLiteral("(none)")).toStdString();
}

// The widths 1100 and 700 belong to the wider layout, and one pixel less gives a column fewer.
TEST(FarmerRosterRulesTest, CardsReadAcrossTheColumns)
{
    EXPECT_EQ(FR::columnsFor(1100), 3);
    EXPECT_EQ(FR::columnsFor(1099), 2);
    EXPECT_EQ(FR::columnsFor(700), 2);
    EXPECT_EQ(FR::columnsFor(699), 1);
    const QList<QList<int>> three = FR::distribute(5, 3);
    // Item i goes to column i modulo 3, so five cards fall as 0 and 3, 1 and 4, then 2. Read
    // across the rows, they are still in the order 0, 1, 2, 3, 4.
    EXPECT_EQ(three, (QList<QList<int>>{{0, 3}, {1, 4}, {2}}));
    EXPECT_EQ(FR::distribute(2, 1), (QList<QList<int>>{{0, 1}}));
}

TEST(FarmerRosterRulesTest, CardTexts)
{
    // A source without a special wording is still readable: underscores become spaces and the
    // letters capitals. Only a missing value reads UNKNOWN.
    EXPECT_EQ(FR::sourceBadge(QStringLiteral("roster_import")), QStringLiteral("ROSTER IMPORT"));
    EXPECT_EQ(FR::sourceBadge(QStringLiteral("coop_transfer")), QStringLiteral("COOP TRANSFER"));
    EXPECT_EQ(FR::sourceBadge(QVariant()), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(FR::sourceTone(QStringLiteral("roster_import")), FR::SourceTone::blue);
    EXPECT_EQ(FR::sourceTone(QStringLiteral("registration")), FR::SourceTone::green);
    // Any source without a colour of its own should land on grey, as this one does.
    EXPECT_EQ(FR::sourceTone(QStringLiteral("coop_transfer")), FR::SourceTone::grey);
    EXPECT_EQ(FR::avatarLetter(QStringLiteral("  wanjiru")), QStringLiteral("W"));
    // The name is trimmed before its first letter is taken, so a name of spaces counts as empty
    // and gets the stand-by letter F.
    EXPECT_EQ(FR::avatarLetter(QStringLiteral("  ")), QStringLiteral("F"));
    EXPECT_EQ(FR::figureText(QVariant(1250.5)), QStringLiteral("1250.5"));
    // A whole number loses its decimal point, while 1250.5 above keeps its fraction.
    EXPECT_EQ(FR::figureText(QVariant(3000.0)), QStringLiteral("3000"));
    EXPECT_EQ(FR::figureText(QVariant()), QStringLiteral("0"));
    EXPECT_TRUE(FR::isPositiveFigure(QVariant(0.5)));
    // The type decides here: "200" is text and does not count as a positive figure, although
    // creditFigure() below does show the text "800".
    EXPECT_FALSE(FR::isPositiveFigure(QVariant(QStringLiteral("200"))));
    EXPECT_FALSE(FR::isPositiveFigure(QVariant(0)));
    // Credit figures as the backend sends them, without grouping or fixed decimals; a
    // missing one is nothing owed.
    const struct {
        QVariant value;
        const char *text;
    } credits[] = {{QVariant(3400), "KES 3400"},           {QVariant(1250000.4), "KES 1250000.4"},
                   {QVariant(120.5), "KES 120.5"},          {QVariant(0.4), "KES 0.4"},
                   {QVariant(QStringLiteral("800")), "KES 800"}, {QVariant(), "KES 0"}};
    // The value 1250000.4 guards the number format: with the usual six significant digits it would
    // turn into 1.25e+06.
    for (const auto &c : credits)
        EXPECT_EQ(FR::creditFigure(c.value), QString::fromUtf8(c.text)) << c.value.toString().toStdString();
}

TEST(FarmerRosterRulesTest, DialogInputChecks)
{
    // Zero is a valid limit and gives an amount of nothing, which callers must keep apart from the
    // empty optional that means the input was refused.
    EXPECT_EQ(FR::creditLimitAmount(QStringLiteral("0")), Money());
    EXPECT_EQ(FR::creditLimitAmount(QStringLiteral(" 15000 ")), Money::fromWhole(15000));
    EXPECT_EQ(FR::creditLimitAmount(QStringLiteral("-1")), std::nullopt);
    EXPECT_EQ(FR::creditLimitAmount(QStringLiteral("lots")), std::nullopt);

    // This is the accepted form, and each refusal after it spoils one argument: a zero amount, a
    // reason with two letters left after trimming, and a two-character reference.
    EXPECT_TRUE(FR::exceptionAmount(QStringLiteral("12500.6"), QStringLiteral("Harvest"), QStringLiteral("BR-1")).has_value());
    EXPECT_FALSE(FR::exceptionAmount(QStringLiteral("0"), QStringLiteral("Harvest"), QStringLiteral("BR-1")).has_value());
    EXPECT_FALSE(FR::exceptionAmount(QStringLiteral("100"), QStringLiteral(" ab "), QStringLiteral("BR-1")).has_value());
    EXPECT_FALSE(FR::exceptionAmount(QStringLiteral("100"), QStringLiteral("Harvest"), QStringLiteral("B1")).has_value());

    const std::optional<FR::FarmerRegistration> typed =
        FR::farmerRegistration(QStringLiteral(" Amina Otieno "), QStringLiteral(" 0712 345678 "), QStringLiteral("12345678"),
                               QStringLiteral("M-9"));
    ASSERT_TRUE(typed.has_value());
    // The spaces go and the leading 0 becomes +254, so " 0712 345678 " is returned in the
    // international form.
    EXPECT_EQ(typed->phone, QStringLiteral("+254712345678"));
    EXPECT_EQ(typed->fullName, QStringLiteral("Amina Otieno"));
    // Again one argument is wrong at a time: a phone without digits, then a third argument of only
    // four digits, then a name of two letters.
    EXPECT_FALSE(FR::farmerRegistration(QStringLiteral("Amina"), QStringLiteral("phone"), QStringLiteral("12345678"),
                                        QStringLiteral("M-9")));
    EXPECT_FALSE(FR::farmerRegistration(QStringLiteral("Amina"), QStringLiteral("0712345678"), QStringLiteral("1234"),
                                        QStringLiteral("M-9")));
    EXPECT_FALSE(FR::farmerRegistration(QStringLiteral("Am"), QStringLiteral("0712345678"), QStringLiteral("12345678"),
                                        QStringLiteral("M-9")));

    // Without a typed season the year of the given date is used; a typed one is returned
    // untouched, even when it names another year.
    EXPECT_EQ(FR::seasonOr(std::nullopt, QDate(2031, 3, 4)), QStringLiteral("2031"));
    EXPECT_EQ(FR::seasonOr(QStringLiteral("2030/31"), QDate(2031, 3, 4)), QStringLiteral("2030/31"));
}

} // namespace
