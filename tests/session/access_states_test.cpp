/*
 * Pins how stored text turns into session state values. The parameterised suite puts one status
 * word at a time into a role row and compares the aggregator, exporter, farmer and agrovet
 * readings. Separate tests cover an absent row, the printed form of the agrovet state and view
 * enums, and the reading of role names. The tests share no state, since the calls take their whole
 * input as arguments.
 */
#include "domain/user_role.h"
#include "services/access_states.h"
#include "services/desktop_views.h"

#include <gtest/gtest.h>

namespace {

// Farmer and agrovet have no field of their own because they are compared with the aggregator
// value by position.
struct WordCase {
    const char *status; // nullptr: the row has no status value
    AggregatorAccessState aggregator;
    ExporterAccessState exporter;
};

class StatusWordTest : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(StatusWordTest, MapsToEveryRoleState)
{
    QVariantMap row{{QStringLiteral("role"), QStringLiteral("aggregator")}};
    // A null pointer leaves the key out, while an empty string is inserted as a present but blank
    // value. Both must come out as draft.
    if (GetParam().status)
        row.insert(QStringLiteral("status"), QString::fromUtf8(GetParam().status));
    EXPECT_EQ(AccessStates::name(AccessStates::aggregatorFrom(row)), AccessStates::name(GetParam().aggregator));
    EXPECT_EQ(AccessStates::name(AccessStates::exporterFrom(row)), AccessStates::name(GetParam().exporter));
    // Farmer and agrovet read the aggregator column.
    EXPECT_EQ(static_cast<int>(AccessStates::farmerFrom(row)), static_cast<int>(GetParam().aggregator));
    // The casts compare positions, since the enums are different types. This holds only while the
    // farmer and agrovet enums number their states as the aggregator enum does.
    EXPECT_EQ(static_cast<int>(AccessStates::agrovetFrom(row)), static_cast<int>(GetParam().aggregator));
}

using A = AggregatorAccessState;
using E = ExporterAccessState;

// Words are matched after trimming and without regard to case. The two columns differ only for
// changes_requested and action_required, which the exporter reads as suspended. An unknown word
// such as archived falls to suspended and not to draft; "under review" with a space goes the same
// way, because only the underscore form is known.
INSTANTIATE_TEST_SUITE_P(
    Words, StatusWordTest,
    ::testing::Values(WordCase{"verified", A::verified, E::verified}, WordCase{"active", A::verified, E::verified},
                      WordCase{"approved", A::verified, E::verified},
                      WordCase{"  APPROVED ", A::verified, E::verified},
                      WordCase{"submitted", A::underReview, E::underReview},
                      WordCase{"pending_verification", A::underReview, E::underReview},
                      WordCase{"pending", A::underReview, E::underReview},
                      WordCase{"under_review", A::underReview, E::underReview},
                      WordCase{"changes_requested", A::changesRequested, E::suspended},
                      WordCase{"action_required", A::changesRequested, E::suspended},
                      WordCase{"rejected", A::rejected, E::rejected}, WordCase{"declined", A::rejected, E::rejected},
                      WordCase{"suspended", A::suspended, E::suspended},
                      WordCase{"expired", A::suspended, E::suspended},
                      WordCase{"inactive", A::suspended, E::suspended}, WordCase{"draft", A::draft, E::draft},
                      WordCase{"in_progress", A::draft, E::draft}, WordCase{"", A::draft, E::draft},
                      WordCase{"   ", A::draft, E::draft}, WordCase{nullptr, A::draft, E::draft},
                      WordCase{"archived", A::suspended, E::suspended},
                      WordCase{"under review", A::suspended, E::suspended}));

// A missing row differs from a row without a status: std::nullopt gives notStarted, while the
// nullptr case above gives draft.
TEST(AccessStates, NoRowIsNotStarted)
{
    EXPECT_EQ(AccessStates::aggregatorFrom(std::nullopt), AggregatorAccessState::notStarted);
    EXPECT_EQ(AccessStates::exporterFrom(std::nullopt), ExporterAccessState::notStarted);
    EXPECT_EQ(AccessStates::farmerFrom(std::nullopt), FarmerAccessState::notStarted);
    EXPECT_EQ(AccessStates::agrovetFrom(std::nullopt), AgrovetAccessState::notStarted);
}

TEST(AccessStates, AgrovetValuesReadWithTheirEnumName)
{
    const struct {
        AgrovetAccessState state;
        const char *text;
    } states[] = {
        {AgrovetAccessState::notStarted, "AgrovetAccessState.notStarted"},
        {AgrovetAccessState::draft, "AgrovetAccessState.draft"},
        {AgrovetAccessState::underReview, "AgrovetAccessState.underReview"},
        {AgrovetAccessState::changesRequested, "AgrovetAccessState.changesRequested"},
        {AgrovetAccessState::rejected, "AgrovetAccessState.rejected"},
        {AgrovetAccessState::verified, "AgrovetAccessState.verified"},
        {AgrovetAccessState::suspended, "AgrovetAccessState.suspended"},
    };
    for (const auto &c : states)
        EXPECT_EQ(AccessStates::text(c.state), QString::fromLatin1(c.text));
    const struct {
        AgrovetDesktopView view;
        const char *text;
    } views[] = {
        {AgrovetDesktopView::dashboard, "AgrovetDesktopView.dashboard"},
        {AgrovetDesktopView::catalog, "AgrovetDesktopView.catalog"},
        {AgrovetDesktopView::creditRequests, "AgrovetDesktopView.creditRequests"},
        {AgrovetDesktopView::syncCenter, "AgrovetDesktopView.syncCenter"},
        {AgrovetDesktopView::storeProfile, "AgrovetDesktopView.storeProfile"},
        {AgrovetDesktopView::settings, "AgrovetDesktopView.settings"},
    };
    for (const auto &c : views)
        EXPECT_EQ(DesktopViews::text(c.view), QString::fromLatin1(c.text));
}

TEST(UserRoleText, ReadsFourNamesAndFallsBackToFarmer)
{
    // Case is ignored but spaces are not trimmed, unlike the status words: "AgroVet" reads as
    // agrovet, while " exporter" falls back to farmer. Unknown, empty and null input take the same
    // fallback.
    const struct {
        QVariant text;
        UserRole role;
    } cases[] = {
        {QStringLiteral("aggregator"), UserRole::aggregator}, {QStringLiteral("AgroVet"), UserRole::agrovet},
        {QStringLiteral("EXPORTER"), UserRole::exporter},     {QStringLiteral("farmer"), UserRole::farmer},
        {QStringLiteral(" exporter"), UserRole::farmer},      {QStringLiteral("processor"), UserRole::farmer},
        {QString(), UserRole::farmer},                        {QVariant(), UserRole::farmer},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserRole::fromDbValue(c.text), c.role) << c.text.toString().toStdString();

    // values() must list the roles in the order of their numbers, from 0 without gaps, and a
    // role's name() must read back to that role.
    int position = 0;
    for (const UserRole role : UserRole::values()) {
        EXPECT_EQ(static_cast<int>(role), position++);
        EXPECT_EQ(UserRole::fromDbValue(role.name()), role) << "the name is the text form";
    }
    EXPECT_EQ(UserRole(UserRole::agrovet).name(), QStringLiteral("agrovet"));
}

} // namespace
