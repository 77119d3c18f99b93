/*
 * Checks that a failure is sorted into the right category and action, and that its internal words
 * stay off the screen in English and Swahili. A table of failures drives one parameterised test,
 * which classifies each entry, gathers its title, message and guidance in both languages, and
 * searches them for forbidden words. Two further tables cover the rule that tells a readable
 * sentence from technical text, and the choice between quoting a refusal and using the classified
 * message. Expected classified texts are fetched from the translations or from UserErrorText, so
 * rewording a translation does not by itself break these comparisons.
 */
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "l10n/user_facing_error.h"
#include "platform/backend/backend_errors.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Takes the error by value and keeps its static type, so the pointer holds a copy of exactly E. A
// QString works as well as an exception class, which the thrown_text case relies on.
template<typename E>
std::exception_ptr raised(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// The words a screen shows for a failure, in both languages.
QStringList shownTexts(const UserFacingError &error)
{
    QStringList texts;
    for (const char *locale : {"en_KE", "sw_KE"}) {
        const AppLocalizations *l10n = L10n::forLocale(QString::fromLatin1(locale));
        // Adds three texts for each of the two languages, so the caller always searches six.
        texts << error.getTitle(l10n) << error.getMessage(l10n) << error.getGuidance(l10n);
    }
    return texts;
}

// One row of the table below. The trailing members have defaults, so a row names them only when it
// departs from the common case: no sentence of its own, no mention of device settings, and an
// offer to retry.
struct LoadCase {
    const char *name;
    std::exception_ptr error;
    ErrorCategory category;
    // What none of the shown texts may hold: the failure's internal words.
    QStringList internal;
    // The failure's own sentence, when it is to reach the user; empty otherwise.
    QString sentence;
    // Whether the device's settings may be named.
    bool devicePermission = false;
    // Reading again is offered, except where it cannot mend the refusal.
    ErrorAction action = ErrorAction::retry;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of LoadCase. Failures
// then print the case's name instead of the raw bytes of the struct.
void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

std::vector<LoadCase> loadCases()
{
    // The search ignores case and matches inside words, so "code" also rules out "Code" or
    // "decode" in either language.
    const QStringList serverWords = {QStringLiteral("PostgrestException"), QStringLiteral("code"), QStringLiteral("XX000"),
                                     QStringLiteral("service unavailable"), QStringLiteral("pool exhausted")};
    // Some rows differ in a single detail to show what decides the result. Code 42501 with a plain
    // table refusal is a permission failure to dismiss, while the same code with a row-level
    // security text is a data failure that may be retried. One guard sentence appears with four
    // causes: unset and offline give network and keep the sentence, while noBackend and
    // notVerified give their own categories, drop the sentence and offer only dismissal.
    return {
        {"network", raised(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection)),
         ErrorCategory::network, {QStringLiteral("NetworkException"), QStringLiteral("Connection refused")}},
        {"timeout", raised(NetworkException(QStringLiteral("Operation timed out after 30000 ms"), NetworkException::Kind::timeout)),
         ErrorCategory::network, {QStringLiteral("timed out"), QStringLiteral("30000")}},
        {"server_5xx",
         raised(PostgrestException(QStringLiteral("XX000"), QStringLiteral("service unavailable"), QStringLiteral("pool exhausted"),
                                   {}, 503)),
         ErrorCategory::dataSync, serverWords},
        {"table_refusal",
         raised(PostgrestException(QStringLiteral("42501"), QStringLiteral("permission denied for table farmer_batch_settlements"),
                                   {}, {}, 403)),
         ErrorCategory::permission, {QStringLiteral("farmer_batch_settlements"), QStringLiteral("permission denied"),
                                     QStringLiteral("42501"), QStringLiteral("Settings"), QStringLiteral("Mipangilio")},
         QString(), false, ErrorAction::dismiss},
        {"row_security_refusal",
         raised(PostgrestException(QStringLiteral("42501"),
                                   QStringLiteral("new row violates row-level security policy for table \"lots\""), {}, {}, 403)),
         ErrorCategory::dataSync, {QStringLiteral("row-level"), QStringLiteral("lots\""), QStringLiteral("Settings")}},
        {"not_found",
         raised(PostgrestException(QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                                   QStringLiteral("The result contains 0 rows"), {}, 406)),
         ErrorCategory::dataSync, {QStringLiteral("PGRST116"), QStringLiteral("JSON"), QStringLiteral("0 rows")}},
        {"expired_session", raised(AuthException(QStringLiteral("JWT expired"), 401, QStringLiteral("bad_jwt"))),
         ErrorCategory::auth, {QStringLiteral("JWT"), QStringLiteral("bad_jwt"), QStringLiteral("PIN")}},
        {"device_permission", raised(std::runtime_error("camera_access_denied")), ErrorCategory::permission,
         {QStringLiteral("camera_access_denied"), QStringLiteral("Exception")}, QString(), true},
        {"unknown_exception", raised(std::runtime_error("std::bad_alloc in QList<QVariantMap>::append()")),
         ErrorCategory::generic, {QStringLiteral("bad_alloc"), QStringLiteral("QList"), QStringLiteral("Exception")}},
        {"state_error_internal", raised(StateError(QStringLiteral("Column outstanding_credit is not a number"))),
         ErrorCategory::generic, {QStringLiteral("outstanding_credit"), QStringLiteral("Bad state")}},
        {"state_error_sentence", raised(StateError(QStringLiteral("No active collection hub is assigned to this operator."))),
         ErrorCategory::generic, {QStringLiteral("Bad state")},
         QStringLiteral("No active collection hub is assigned to this operator.")},
        {"online_guard", raised(StateError(QStringLiteral("Processing lots requires a verified, online processor."))),
         ErrorCategory::network, {QStringLiteral("Bad state")}, QStringLiteral("Processing lots requires a verified, online processor.")},
        {"online_guard_offline",
         raised(StateError(QStringLiteral("Processing lots requires a verified, online processor."), GuardCause::offline)),
         ErrorCategory::network, {QStringLiteral("Bad state")}, QStringLiteral("Processing lots requires a verified, online processor.")},
        // Connecting the device mends neither of these: no word of a connection is shown.
        {"online_guard_no_backend",
         raised(StateError(QStringLiteral("Processing lots requires a verified, online processor."), GuardCause::noBackend)),
         ErrorCategory::noBackend, {QStringLiteral("online"), QStringLiteral("Wi-Fi"), QStringLiteral("mobile data"),
                                    QStringLiteral("intaneti"), QStringLiteral("Bad state")},
         QString(), false, ErrorAction::dismiss},
        {"online_guard_unverified",
         raised(StateError(QStringLiteral("Processing lots requires a verified, online processor."), GuardCause::notVerified)),
         ErrorCategory::notVerified, {QStringLiteral("online"), QStringLiteral("Wi-Fi"), QStringLiteral("mobile data"),
                                      QStringLiteral("intaneti"), QStringLiteral("Bad state")},
         QString(), false, ErrorAction::dismiss},
        {"function_raise",
         raised(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Settlement already paid."), {}, {}, 400)),
         ErrorCategory::dataSync, {QStringLiteral("P0001"), QStringLiteral("PostgrestException")},
         QStringLiteral("Settlement already paid.")},
        {"function_raise_internal",
         raised(PostgrestException(QStringLiteral("P0001"), QStringLiteral("lot_id is null"), {}, {}, 400)),
         ErrorCategory::dataSync, {QStringLiteral("lot_id"), QStringLiteral("null")}},
        {"thrown_text", raised(QStringLiteral("Select a facility first.")), ErrorCategory::generic, {},
         QStringLiteral("Select a facility first.")},
        // The application's layers throw sentences of their own; a guard's text may carry the
        // "Bad state: " of its kind.
        {"layer_sentence", raised(std::runtime_error("The folder cannot be written.")), ErrorCategory::generic,
         {QStringLiteral("Exception")}, QStringLiteral("The folder cannot be written.")},
        {"state_error_with_its_kind",
         raised(StateError(QStringLiteral("Bad state: Marketing warehouses require a verified aggregator."))),
         ErrorCategory::generic, {QStringLiteral("Bad state")}, QStringLiteral("Marketing warehouses require a verified aggregator.")},
        {"nothing", std::exception_ptr(), ErrorCategory::generic, {QStringLiteral("null")}},
    };
}

class LoadFailureTexts : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadFailureTexts, ShowTheClassificationAndNoInternalText)
{
    const LoadCase &c = GetParam();
    const UserFacingError shown = UserErrorText::classifyLoad(c.error, QStringLiteral("Held grade outputs"));
    EXPECT_EQ(shown.category(), c.category);
    // A failed read offers to read again; a refusal of the account or the build does not.
    EXPECT_EQ(shown.action(), c.action);
    const QStringList texts = shownTexts(shown);
    for (const QString &text : texts) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.startsWith(QLatin1String("err_"))) << "an untranslated key: " << text.toStdString();
        // Both languages are searched, so a forbidden word that slips through in the Swahili text
        // fails the case even when the English one is right.
        for (const QString &word : c.internal)
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString() << " holds " << word.toStdString();
    }
    // The check works in both directions: a device permission must name the settings in at least
    // one text, and any other failure must not. The six texts are joined with spaces so that one
    // search covers them.
    const bool namesSettings = texts.join(QLatin1Char(' ')).contains(QLatin1String("Settings"));
    EXPECT_EQ(namesSettings, c.devicePermission) << "device settings are named for device permissions only";
    const AppLocalizations *en = L10n::forLocale(QStringLiteral("en_KE"));
    // When the row has a sentence, the English message must be exactly that sentence, with a
    // prefix such as "Bad state: " gone. Otherwise it must be the plain translation of the message
    // key, which shows that nothing from the failure was added.
    if (!c.sentence.isEmpty())
        EXPECT_EQ(shown.getMessage(en), c.sentence);
    else
        EXPECT_EQ(shown.getMessage(en), en->translate(shown.messageKey()));
    // The shortcut must agree with the full classification. Neither call names a language here, so
    // both use the default one.
    EXPECT_EQ(UserErrorText::loadMessage(c.error, QStringLiteral("Held grade outputs")), shown.getMessage());
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so a new row's name must follow the same form.
INSTANTIATE_TEST_SUITE_P(Kinds, LoadFailureTexts, ::testing::ValuesIn(loadCases()),
                         [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

TEST(ReadableSentence, TellsProseFromTechnicalText)
{
    // Form alone does not decide. "Bad state: Hub receive returned no result." has a capital and a
    // full stop but is refused, and so is a capitalised text that holds an identifier such as
    // exporter_dispatches. The word "exception" is allowed inside a sentence of the trade, yet
    // refused as a prefix, as part of a type name, or in "Unhandled exception". Blank text is not
    // a sentence either.
    const std::pair<const char *, bool> cases[] = {
        {"No issued waybill was found for this aggregate lot.", true},
        {"Connect to the internet to approve credit.", true},
        {"Documents must be between 1 byte and 10 MB.", true},
        {"service unavailable", false},                         // no sentence: a server's status words
        {"permission denied for table farmer_batch_settlements", false},
        {"Could not load exporter_dispatches", false},          // names a table
        {"Bad state: Hub receive returned no result.", false},
        {"PostgrestException(message: x, code: XX000)", false},
        {"Column outstanding_credit is not a number", false},
        {"Duplicate key value violates unique constraint \"lots_pkey\"", false},
        {"Unexpected reply of QVariantMap::value()", false},
        {"ERROR: boom", false},
        // The word is the trade's too; an exception's type or prefix is not prose.
        {"Batch exception resolution requires a verified, online collection-hub operator.", true},
        {"Exception: boom", false},
        {"Instance of 'FormatException'", false},
        {"Unhandled exception in the reply", false},
        {"   ", false},
    };
    for (const auto &[text, readable] : cases)
        EXPECT_EQ(UserErrorText::isReadableSentence(QString::fromUtf8(text)), readable) << text;
}

// A screen that quotes the backend's refusal keeps a function's own words, lower-case ones
// too, and says anything else in the classification's words.
TEST(QuotedOrClassified, KeepsAFunctionsRefusalAndNeverADatabasesOwnWords)
{
    const QString context = QStringLiteral("Facility staff");
    // Here quoted is the text a screen would like to show and error is the failure behind it; both
    // go into the call. P0001 alone does not save a text: "Lot is closed" is kept, but "lot_id is
    // null" names a column and is replaced.
    const struct {
        const char *name;
        std::exception_ptr error;
        QString quoted;
        QString shown; // empty: the classification's words for a failed action
    } cases[] = {
        {"function raise", raised(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Lot is closed"), {}, {}, 400)),
         QStringLiteral(" Lot is closed "), QStringLiteral("Lot is closed")},
        {"lower-case function raise with its hint",
         raised(PostgrestException(QStringLiteral("P0001"), QStringLiteral("review window closed"), {}, QStringLiteral("try next month"), 400)),
         QStringLiteral("review window closed (try next month)"), QStringLiteral("review window closed (try next month)")},
        {"function raise naming a column", raised(PostgrestException(QStringLiteral("P0001"), QStringLiteral("lot_id is null"), {}, {}, 400)),
         QStringLiteral("lot_id is null"), QString()},
        {"internal failure", raised(PostgrestException(QStringLiteral("XX000"), QStringLiteral("service unavailable"), {}, {}, 503)),
         QStringLiteral("service unavailable"), QString()},
        {"table refusal",
         raised(PostgrestException(QStringLiteral("42501"), QStringLiteral("permission denied for table trace_facility_memberships"), {}, {}, 403)),
         QStringLiteral("permission denied for table trace_facility_memberships"), QString()},
        {"guard", raised(StateError(QStringLiteral("Facility staff requires an online connection."), GuardCause::offline)),
         QStringLiteral("Facility staff requires an online connection."), QStringLiteral("Facility staff requires an online connection.")},
        {"state error naming a column", raised(StateError(QStringLiteral("Column member_phone is not text"))),
         QStringLiteral("Column member_phone is not text"), QString()},
        {"transport", raised(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection)),
         QStringLiteral("Connection refused"), QString()},
    };
    for (const auto &c : cases) {
        // An empty shown cannot be compared directly, so the expected text is worked out from the
        // same error and context. The first row also shows trimming: " Lot is closed " comes back
        // without its outer spaces.
        const QString expected = c.shown.isEmpty() ? UserErrorText::actionMessage(c.error, context) : c.shown;
        EXPECT_EQ(UserErrorText::quotedOrClassified(c.error, c.quoted, context), expected) << c.name;
        // Guards the comparison above: if the classified message happened to equal the quoted
        // text, the row would pass without showing that the words were replaced.
        if (c.shown.isEmpty())
            EXPECT_NE(expected, c.quoted.trimmed()) << c.name;
    }
}

} // namespace
