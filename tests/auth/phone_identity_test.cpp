/*
 * Pins down how phone numbers and account names are brought to one form: normalizing, listing
 * spellings, masking, joining with a country code and choosing a display name. One rule ties the
 * first two together: a spelling offered by getPhoneVariations has to normalize back to the same
 * canonical number, or a lookup by spellings could reach another account. The phone tests run from
 * tables without a fixture. The display name tests need the fake backend, because a placeholder
 * name may be replaced by a facility owner's name stored there.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

#include "services/phone_text.h"
#include "support/log_capture.h"

namespace {

// Used for both normalizing and masking, which each map one text to another.
struct TextCase {
    const char *input;
    const char *expected;
};

class NormalizePhoneTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(NormalizePhoneTest, GivesTheCanonicalForm)
{
    const QString input = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(AppState::normalizePhone(input), QString::fromUtf8(GetParam().expected)) << GetParam().input;
    EXPECT_EQ(PhoneText::normalize(input), AppState::normalizePhone(input)) << "the older helper gives the same form";
}

// Separators are dropped first. A leading 00 then counts as the international prefix, a single 0
// gives way to 254, and bare digits that start with a known country code, such as 256 or 250, just
// gain a plus. An explicit plus keeps the digits as they are, so +0700000000 stays. The text 00
// has nothing behind the prefix and is read as a local number: one zero goes, and 254 before the
// other gives +2540. Text without digits gives an empty result.
INSTANTIATE_TEST_SUITE_P(Spellings, NormalizePhoneTest,
                         ::testing::Values(TextCase{"0700 000 000", "+254700000000"},
                                           TextCase{"0700000000", "+254700000000"},
                                           TextCase{"700000000", "+254700000000"},
                                           TextCase{"254700000000", "+254700000000"},
                                           TextCase{"+254 700-000-000", "+254700000000"},
                                           TextCase{"00 254 700 000 000", "+254700000000"},
                                           TextCase{"  0700000000  ", "+254700000000"},
                                           TextCase{"256701234567", "+256701234567"},
                                           TextCase{"2501", "+2501"},
                                           TextCase{"255", "+255"},
                                           TextCase{"+44 (20) 7", "+44207"},
                                           TextCase{"+0700000000", "+0700000000"},
                                           TextCase{"00", "+2540"},
                                           TextCase{"0", "+254"},
                                           TextCase{"phone", ""},
                                           TextCase{"", ""}));

struct VariationCase {
    const char *input;
    std::vector<const char *> expected;
};

class PhoneVariationsTest : public ::testing::TestWithParam<VariationCase>
{
};

// Whole lists are compared, so the order counts too: the input as typed, the canonical form, the
// same without plus, then the local forms with and without the leading 0.
TEST_P(PhoneVariationsTest, ListsEverySpellingOnceInOrder)
{
    QStringList expected;
    for (const char *entry : GetParam().expected)
        expected.append(QString::fromUtf8(entry));
    const QStringList got = AppState::getPhoneVariations(QString::fromUtf8(GetParam().input));
    EXPECT_EQ(got, expected) << GetParam().input;
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()).size(), got.size()) << "no repeats";
}

// The typed text keeps its spaces and comes first, but is not repeated when it is already
// canonical. A number such as +256701234567 gets no local forms, since 0701234567 would normalize
// to +254701234567. Input without digits gives an empty list, not a list holding the input.
INSTANTIATE_TEST_SUITE_P(
    Spellings, PhoneVariationsTest,
    ::testing::Values(
        VariationCase{"0700 000 000", {"0700 000 000", "+254700000000", "254700000000", "0700000000", "700000000"}},
        VariationCase{"+254700000000", {"+254700000000", "254700000000", "0700000000", "700000000"}},
        VariationCase{" 700000000 ", {" 700000000 ", "+254700000000", "254700000000", "0700000000", "700000000"}},
        // An explicit "+" is another account than the local number with the same digits:
        // no spelling of +254712345678 is offered for it.
        VariationCase{"+0712345678", {"+0712345678"}},
        VariationCase{"+712345678", {"+712345678"}},
        // The local part of +254252123456 read alone is a Somali number: not a spelling.
        VariationCase{"0252123456", {"0252123456", "+254252123456", "254252123456"}},
        VariationCase{"0", {"0", "+254", "254"}},
        VariationCase{"+254", {"+254", "254"}},
        VariationCase{"+256701234567", {"+256701234567", "256701234567"}},
        VariationCase{"none", {}}));

// Tests the rule by round trip instead of by fixed lists. Several inputs are chosen because
// dropping their prefix exposes another country code: 0252123456, 0256701234 and 0211555000
// without the 0 begin with 252, 256 and 211, and would normalize to foreign numbers.
TEST(PhoneVariations, EverySpellingIsTheSameAccountAsItsSource)
{
    const QStringList inputs{QStringLiteral("0252123456"), QStringLiteral("0256701234"), QStringLiteral("0211555000"),
                             QStringLiteral("+254252123456"), QStringLiteral("254256701234"), QStringLiteral("0700000000"),
                             QStringLiteral("700000000"), QStringLiteral("+256701234567"), QStringLiteral("00254700000000"),
                             QStringLiteral("+0712345678"), QStringLiteral("243123"), QStringLiteral("00")};
    for (const QString &input : inputs) {
        const QString canonical = AppState::normalizePhone(input);
        for (const QString &variation : AppState::getPhoneVariations(input))
            EXPECT_EQ(AppState::normalizePhone(variation), canonical)
                << input.toStdString() << " offers " << variation.toStdString();
    }
}

// The first four and last three characters remain around exactly three stars, so the result does
// not tell how long the number was. Text as short as 12345, or empty, becomes stars alone.
TEST(MaskPhone, HidesTheMiddle)
{
    const std::vector<TextCase> cases{{"+254700000000", "+254***000"}, {"12345", "***"}, {"123456", "1234***456"},
                                      {"", "***"}, {"0712345678", "0712***678"}};
    for (const TextCase &c : cases)
        EXPECT_EQ(AppState::maskPhone(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

// The code is put before the typed digits after one leading 0, or a code already typed, is
// removed. Only one zero goes, so 00 700 000 000 gives +2540700000000, unlike normalizePhone,
// which reads 00 as a prefix. Input that starts with a plus, like +44abc, comes back unchanged.
// With an empty code 0700000000 still loses its 0 and gains a plus.
TEST(ComposePhone, JoinsTheTypedNumberWithTheCountryCode)
{
    struct Case {
        const char *input;
        const char *code;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"0700000000", "+254", "+254700000000"},     {"700000000", "+254", "+254700000000"},
        {"254700000000", "+254", "+254700000000"},   {" (0700) 000-000 ", "+254", "+254700000000"},
        {"00 700 000 000", "+254", "+2540700000000"}, {"+44abc", "+254", "+44abc"},
        {"0701234567", "+256", "+256701234567"},     {"0700000000", "", "+700000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppState::composePhoneWithCountryCode(QString::fromUtf8(c.input), QString::fromUtf8(c.code)),
                  QString::fromUtf8(c.expected))
            << c.input << " with " << c.code;
    }
}

// The whole name is compared after trimming and without regard to case, so Farmer Joe counts as a
// real name.
TEST(PlaceholderName, OnlyEmptyOrTheWordFarmer)
{
    const std::vector<std::pair<const char *, bool>> cases{{"", true},         {"   ", true},       {"farmer", true},
                                                           {" FaRmEr ", true}, {"Farmer Joe", false}, {"Wanjiku", false}};
    for (const auto &[name, placeholder] : cases)
        EXPECT_EQ(AppState::isPlaceholderAccountName(QString::fromUtf8(name)), placeholder) << name;
}

class DisplayNameTest : public BackendAuthTest
{
protected:
    // Nothing here stops two rows from sharing an operator phone, and the failed lookup test
    // depends on that.
    void addFacility(const QString &operatorPhone, const QJsonValue &ownerName)
    {
        QJsonObject row;
        row.insert(QStringLiteral("operator_phone"), operatorPhone);
        row.insert(QStringLiteral("owner_name"), ownerName);
        m_backend.table(QStringLiteral("aggregator_facilities")).insert(row);
    }
};

// A facility with a different name is present, so both the result and the zero request count show
// that a real name is settled before a lookup. It is still trimmed.
TEST_F(DisplayNameTest, ARealNameIsKeptWithoutAsking)
{
    addFacility(QStringLiteral("+254700000001"), QStringLiteral("Owner"));
    EXPECT_EQ(runTask(state().resolveAccountDisplayName(QStringLiteral("+254700000001"), QStringLiteral(" Amina "))),
              QStringLiteral("Amina"));
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/")), 0);
}

TEST_F(DisplayNameTest, APlaceholderTakesTheFacilityOwnerName)
{
    addFacility(QStringLiteral("+254700000001"), QStringLiteral("  Grace Njeri "));
    addFacility(QStringLiteral("+254700000002"), QStringLiteral("farmer"));
    EXPECT_EQ(runTask(state().resolveAccountDisplayName(QStringLiteral("+254700000001"), QStringLiteral("Farmer"))),
              QStringLiteral("Grace Njeri"));
    EXPECT_EQ(runTask(state().resolveAccountDisplayName(QStringLiteral("+254700000002"), QStringLiteral("farmer"))),
              QStringLiteral("farmer"))
        << "an owner name that is itself a placeholder is not taken";
    // Offline the given name is all there is, and an empty one stays empty instead of turning into
    // a default word.
    state().isOnline = false;
    m_backend.clearRequests();
    EXPECT_EQ(runTask(state().resolveAccountDisplayName(QStringLiteral("+254700000001"), QStringLiteral(""))), QString());
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/")), 0) << "offline: no backend call";
}

// Two facilities for one operator make the lookup fail, since it has no single owner to return.
// The caller must not see the error: it gets the given name, trimmed, and the reason goes to the
// log.
TEST_F(DisplayNameTest, AFailedLookupIsLoggedAndGivesTheGivenName)
{
    addFacility(QStringLiteral("+254700000001"), QStringLiteral("One"));
    addFacility(QStringLiteral("+254700000001"), QStringLiteral("Two"));
    // Created before the call so that the message written during it is captured.
    LogCapture log;
    EXPECT_EQ(runTask(state().resolveAccountDisplayName(QStringLiteral("+254700000001"), QStringLiteral(" Farmer"))),
              QStringLiteral("Farmer"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[AccountIdentity] Unable to resolve aggregator display name: ")))
        << log.text().toStdString();
}

} // namespace
