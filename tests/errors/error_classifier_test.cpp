/*
 * Tests how raw errors become the fixed records shown to users, and what is logged on the way.
 * Helpers wrap typed exceptions, plain exceptions, bare texts and guard refusals as raw errors,
 * and a large table pairs each with a context and the record it must give. Further tests cover the
 * detail text of generic errors, the accepted exception pointers, the keys, icon and action of the
 * fixed records, and their translation. The final group captures the log and checks that parsing
 * writes one line with context and raw text, with registered secrets removed.
 */
#include "l10n/app_error_handler.h"
#include "l10n/l10n.h"
#include "l10n/user_facing_error.h"
#include "platform/logging.h"
#include "support/log_capture.h"
#include "utils/classifiable_error.h"
#include "utils/raw_error.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// An exception of the backend's kind, as the backend client throws them.
class TypedError : public std::runtime_error, public ClassifiableError
{
public:
    // The message is stored twice: the base class holds it as UTF-8 for what(), and m_message
    // keeps the QString for the classifiable interface. The code is optional and is left empty by
    // the cases here.
    TypedError(ErrorKind kind, const QString &message, const QString &code = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_code(code)
    {
    }
    ErrorKind errorKind() const override { return m_kind; }
    QString errorMessage() const override { return m_message; }
    QString errorCode() const override { return m_code; }

private:
    ErrorKind m_kind;
    QString m_message;
    QString m_code;
};

// Builds an error whose kind is known, so a case can show whether the kind or the wording decides.
// "Unauthorized" with the socket kind must give the network record, although the same word in a
// plain exception gives the authentication one.
RawError typed(ErrorKind kind, const char *message)
{
    return RawError::fromException(TypedError(kind, QString::fromUtf8(message)));
}
// A standard exception carries no kind of its own, so these cases depend on the wording and the
// context.
RawError thrown(const char *what) { return RawError::fromException(std::runtime_error(what)); }
// Stands for errors that reach the parser as a message and were never thrown.
RawError text(const char *t) { return RawError::fromText(QString::fromUtf8(t)); }
// A refusal of the application's own online-operator guard, with the condition that failed.
RawError guard(GuardCause cause)
{
    // The sentence is the same for each cause, so differing results can come only from the cause.
    // Without one, the wording decides and gives the network record.
    return RawError::fromException(
        StateError(QStringLiteral("Processor registration requires a verified, online collection-hub operator."), cause));
}

// Names the outcomes, so that a table row states its result in one word and expected() is the one
// place that maps it to a record.
enum class Expect {
    network, gpsTimeout, auth, locationOff, locationPermission, permission, accessDenied, qr, sync, noBackend, notVerified, generic
};

UserFacingError expected(Expect e)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // newly added outcome that lacks a record. The generic outcome leaves the switch and uses the
    // return below.
    switch (e) {
    case Expect::network: return UserFacingError::network();
    case Expect::gpsTimeout: return UserFacingError::gpsTimeout();
    case Expect::auth: return UserFacingError::auth();
    case Expect::locationOff: return UserFacingError::locationServicesDisabled();
    case Expect::locationPermission: return UserFacingError::locationPermission();
    case Expect::permission: return UserFacingError::permission();
    case Expect::accessDenied: return UserFacingError::accessDenied();
    case Expect::qr: return UserFacingError::qr();
    case Expect::sync: return UserFacingError::sync();
    case Expect::noBackend: return UserFacingError::noBackend();
    case Expect::notVerified: return UserFacingError::notVerified();
    case Expect::generic: break;
    }
    return UserFacingError::generic();
}

// The name becomes part of the test's name, so it must be unique in the table and consist of
// letters, digits and underscores.
struct ClassifyCase {
    const char *name;
    RawError error;
    const char *context;
    Expect expect;
};

// GoogleTest finds this function by the argument's type, so it has to stay in the same namespace
// as the struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const ClassifyCase &c, std::ostream *os) { *os << c.name; }

std::vector<ClassifyCase> classifyCases()
{
    // Several rows contain words of more than one rule, and they fix the order in which the rules
    // win. "offline: jwt refresh skipped" fits network and authentication and must give network;
    // "JWT invalid in sync" must give authentication before sync. The context matters as well:
    // "permission denied" is a device permission under "Finance" but a location permission under
    // "Plot location", while "permission denied for table plots" is a refused access even there.
    // Moving a rule in the classifier is likely to break one of these overlap rows.
    return {
        // Network: exact kinds, then texts in order.
        {"socket_kind", typed(ErrorKind::socket, "Connection reset by peer"), "Finance", Expect::network},
        {"network_kind", typed(ErrorKind::network, "Host api.example not found"), "Finance", Expect::network},
        {"timeout_kind", typed(ErrorKind::timeout, "Operation timed out"), "Finance", Expect::network},
        {"timeout_under_gps_context", RawError::of(ErrorKind::timeout, "no fix"), "GPS capture", Expect::gpsTimeout},
        {"timeout_under_location_context", typed(ErrorKind::timeout, "no fix"), "Plot Location", Expect::gpsTimeout},
        {"socket_type_name_in_text", thrown("wrapped SocketException: reset"), "Finance", Expect::network},
        {"failed_host_lookup", thrown("Failed host lookup: 'x.supabase.co'"), "Finance", Expect::network},
        {"network_error_code", text("NETWORK_ERROR"), "Finance", Expect::network},
        {"connection_refused", thrown("Connection refused"), "Finance", Expect::network},
        {"connection_closed", thrown("Connection closed before full header"), "Finance", Expect::network},
        {"http_client_type_name", thrown("NetworkException: reply aborted"), "Finance", Expect::network},
        {"tls_type_name", thrown("HandshakeException: certificate expired"), "Finance", Expect::network},
        {"online_guard_verified", text("Dispatch requires a verified, online facility account."), "Dispatch", Expect::network},
        {"online_guard_warehouse", text("This requires an approved exporter warehouse and an online connection"), "Inventory", Expect::network},
        {"online_guard_plain", text("Reassignment requires an online connection"), "Lots", Expect::network},
        {"offline_word", text("You are OFFLINE"), "Finance", Expect::network},
        // The guard's text names every condition; its cause tells which one failed.
        {"online_guard_offline_device", guard(GuardCause::offline), "Processing", Expect::network},
        {"online_guard_without_backend", guard(GuardCause::noBackend), "Processing", Expect::noBackend},
        {"online_guard_unverified_account", guard(GuardCause::notVerified), "Processing", Expect::notVerified},
        {"online_guard_without_cause", guard(GuardCause::none), "Processing", Expect::network},
        {"no_backend_under_gps_context", guard(GuardCause::noBackend), "GPS capture", Expect::noBackend},
        {"position_text_is_location_related", thrown("Position stream: connection closed"), "Finance", Expect::gpsTimeout},
        {"geolocation_service_name", thrown("QGeoPositionInfoSource: connection refused"), "Finance", Expect::gpsTimeout},
        // Authentication.
        {"invalid_login_credentials", thrown("Invalid login credentials"), "Sign in", Expect::auth},
        {"invalid_credentials", text("invalid credentials"), "Sign in", Expect::auth},
        {"auth_kind_via_type_name", typed(ErrorKind::auth, "Token has expired or is invalid"), "Sign in", Expect::auth},
        {"invalid_pin", text("Invalid PIN"), "Unlock", Expect::auth},
        {"wrong_pin", text("Wrong PIN entered"), "Unlock", Expect::auth},
        {"invalid_otp", thrown("Invalid OTP"), "Verify", Expect::auth},
        {"user_not_found", thrown("user_not_found"), "Sign in", Expect::auth},
        {"unauthorized", thrown("401 Unauthorized"), "Finance", Expect::auth},
        {"jwt_expired", thrown("JWT expired"), "Finance", Expect::auth},
        {"invalid_grant", thrown("invalid_grant: refresh token not found"), "Finance", Expect::auth},
        // Location services off.
        {"location_disabled_kind", typed(ErrorKind::locationServiceDisabled, "The location service is off"), "Finance", Expect::locationOff},
        {"location_service_turned_off_any_context", text("Location service is turned off"), "Finance", Expect::locationOff},
        {"location_service_disabled", text("location service disabled"), "Finance", Expect::locationOff},
        {"disabled_under_location_context", text("Provider disabled"), "Plot location", Expect::locationOff},
        // Permission.
        {"permission_denied_code", thrown("PERMISSION_DENIED"), "Finance", Expect::permission},
        {"permission_denied_location_context", thrown("permission denied"), "Plot location", Expect::locationPermission},
        {"camera_access_denied", thrown("camera_access_denied"), "Scanner", Expect::permission},
        {"storage_permission", thrown("storage_permission missing"), "Export", Expect::permission},
        // A refusal of the backend is no device permission, whatever the context.
        {"table_refusal_text", thrown("permission denied for table farmer_batch_settlements"), "Finance", Expect::accessDenied},
        {"table_refusal_location_context", thrown("permission denied for table plots"), "Plot location", Expect::accessDenied},
        {"query_kind_refusal", typed(ErrorKind::query, "permission denied"), "Finance", Expect::accessDenied},
        {"storage_kind_refusal", typed(ErrorKind::storage, "permission denied"), "Export", Expect::accessDenied},
        {"functions_kind_refusal", typed(ErrorKind::functions, "permission_denied"), "Finance", Expect::accessDenied},
        // QR.
        {"qr_code", text("Not a Kavendu QR code"), "Scanner", Expect::qr},
        {"qr_scanner", thrown("qr_scanner failed"), "Scanner", Expect::qr},
        {"invalid_qr_format", thrown("Invalid QR format"), "Scanner", Expect::qr},
        // Sync.
        {"query_kind_via_type_name", typed(ErrorKind::query, "new row violates check"), "Finance", Expect::sync},
        {"supabase_word", thrown("Supabase returned 500"), "Finance", Expect::sync},
        {"duplicate_key", thrown("duplicate key value violates unique constraint"), "Finance", Expect::sync},
        {"foreign_key", thrown("insert violates foreign key constraint"), "Finance", Expect::sync},
        {"rls_any_case", thrown("RLS policy rejected row"), "Finance", Expect::sync},
        {"sync_word", text("Sync queue full"), "Finance", Expect::sync},
        {"sync_inside_longer_word", thrown("asynchronous job failed"), "Finance", Expect::sync},
        // Order decides between overlapping matches.
        {"offline_beats_jwt", text("offline: jwt refresh skipped"), "Finance", Expect::network},
        {"network_beats_auth", thrown("Connection refused: Unauthorized"), "Finance", Expect::network},
        {"auth_beats_sync", thrown("JWT invalid in sync"), "Finance", Expect::auth},
        {"auth_beats_permission", thrown("invalid pin: permission denied"), "Finance", Expect::auth},
        {"location_off_beats_permission", thrown("location service disabled, permission denied"), "Finance", Expect::locationOff},
        {"permission_beats_sync", thrown("permission denied during sync"), "Finance", Expect::permission},
        {"permission_beats_qr", thrown("camera_access_denied for qr code"), "Scanner", Expect::permission},
        {"qr_beats_sync", thrown("qr code sync failed"), "Scanner", Expect::qr},
        {"typed_socket_beats_auth_text", typed(ErrorKind::socket, "Unauthorized"), "Finance", Expect::network},
        // Nothing matched.
        {"thrown_exception_is_generic", thrown("Farmer not found"), "Finance", Expect::generic},
        {"none_is_generic", RawError(), "Finance", Expect::generic},
    };
}

// Adds nothing to the base class; the empty fixture gives the table its own suite name and
// parameter type.
class ClassifierTable : public ::testing::TestWithParam<ClassifyCase>
{
};

TEST_P(ClassifierTable, GivesTheRecordOfTheFirstMatchingTest)
{
    const ClassifyCase &c = GetParam();
    // Both inputs come from the row, since the same error can give different records under
    // different contexts: a timeout is a network error under "Finance" and a GPS timeout under
    // "GPS capture".
    const UserFacingError got = AppErrorHandler::parse(c.error, QString::fromUtf8(c.context));
    const UserFacingError want = expected(c.expect);
    // The title keys are compared first because they are readable in a failure message and name
    // the record that was wrongly chosen. The comparison after it covers the records as a whole.
    EXPECT_EQ(got.titleKey(), want.titleKey()) << c.error.text().toStdString();
    EXPECT_TRUE(got == want) << c.error.text().toStdString();
}

// The generator function gives each case the name from its row, so a failure reads
// ".../jwt_expired" instead of ending in a bare index, and a single row can be run through a
// filter.
INSTANTIATE_TEST_SUITE_P(Rules, ClassifierTable, ::testing::ValuesIn(classifyCases()),
                         [](const ::testing::TestParamInfo<ClassifyCase> &info) { return std::string(info.param.name); });

// The flag tells whether the sentence itself may be shown or the standard message has to take its
// place.
struct DetailCase {
    const char *thrownText;
    bool reachesUser;
};

TEST(ClassifierGeneric, PlainSentenceReachesUserUnlessItLooksTechnical)
{
    // A sentence is held back when it contains "exception", "error:" or "StackTrace". Letter case
    // does not matter for the first two: "EXCEPTION-like" and "ERROR: boom" are both held back.
    const DetailCase cases[] = {
        {"Farmer has no plots yet", true},
        {"Batch weight must be above 0 kg.", true},
        {"NullPointerException at Foo", false},
        {"Something EXCEPTION-like", false},
        {"Error: boom", false},
        {"ERROR: boom", false},
        {"see StackTrace below", false},
        {"An error occurred", true}, // "error" without the colon is an ordinary word
    };
    for (const DetailCase &c : cases) {
        const QString sentence = QString::fromUtf8(c.thrownText);
        const UserFacingError e = AppErrorHandler::parse(sentence, QStringLiteral("Finance"));
        // Category and action are the same for both groups; a technical wording changes only
        // whether the text is kept as detail.
        EXPECT_EQ(e.category(), ErrorCategory::generic) << c.thrownText;
        EXPECT_EQ(e.action(), ErrorAction::dismiss);
        if (c.reachesUser) {
            // Asserted, not just expected, because the next line dereferences the optional.
            ASSERT_TRUE(e.detail().has_value()) << c.thrownText;
            EXPECT_EQ(*e.detail(), sentence);
            // With no localisations passed, a detail is returned as it is, whereas the standard
            // message comes back as its key. This lets the test tell the two apart without loading
            // translations.
            EXPECT_EQ(e.getMessage(nullptr), sentence);
        } else {
            EXPECT_FALSE(e.detail().has_value()) << c.thrownText;
            EXPECT_EQ(e.getMessage(nullptr), QStringLiteral("err_generic_msg"));
        }
    }
}

TEST(ClassifierInputs, ExceptionPointersOfEveryShapeClassify)
{
    // Turns any copyable value into an exception pointer by really throwing it, so the parser
    // meets the same thing a catch-all handler would. The pointer keeps the thrown copy alive
    // after the handler has ended.
    auto ptr = [](auto &&value) {
        try {
            throw value;
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    // A null pointer holds no exception and must not be rethrown. It is expected to give the
    // generic record without a detail.
    EXPECT_EQ(AppErrorHandler::parse(std::exception_ptr(), QStringLiteral("X")).category(), ErrorCategory::generic);
    EXPECT_FALSE(AppErrorHandler::parse(std::exception_ptr(), QStringLiteral("X")).detail().has_value());
    // The typed exception must keep its kind on the way through the pointer: the word "down"
    // matches nothing that would explain a network record.
    EXPECT_EQ(AppErrorHandler::parse(ptr(TypedError(ErrorKind::network, QStringLiteral("down"))), QStringLiteral("X")),
              UserFacingError::network());
    EXPECT_EQ(AppErrorHandler::parse(ptr(std::runtime_error("JWT expired")), QStringLiteral("X")), UserFacingError::auth());
    // Neither QString nor std::string derives from std::exception, so each has to be recognised by
    // its own type for the text to reach the detail.
    const UserFacingError fromQString = AppErrorHandler::parse(ptr(QStringLiteral("Lot is closed")), QStringLiteral("X"));
    EXPECT_EQ(fromQString.detail().value_or(QString()), QStringLiteral("Lot is closed"));
    const UserFacingError fromStd = AppErrorHandler::parse(ptr(std::string("Lot is full")), QStringLiteral("X"));
    EXPECT_EQ(fromStd.detail().value_or(QString()), QStringLiteral("Lot is full"));
    // A thrown value of an unexpected type, here an int, still ends as a generic error and does
    // not escape from the parser.
    EXPECT_EQ(AppErrorHandler::parse(ptr(42), QStringLiteral("X")).category(), ErrorCategory::generic);
    // The second argument supplies a kind for exceptions that have none: a runtime_error takes on
    // timeout here.
    EXPECT_EQ(RawError::fromExceptionPtr(ptr(std::runtime_error("x")), ErrorKind::timeout).kind(), ErrorKind::timeout);
}

// The stem is the middle part of the three text keys, so a row gives it once and the test builds
// the keys from it.
struct RecordRow {
    UserFacingError record;
    ErrorCategory category;
    const char *stem;
    ErrorIcon icon;
    ErrorAction action;
};

TEST(FixedRecords, CarryTheirCategoryKeysIconAndAction)
{
    // Records that share a category or an icon are still told apart by their keys and action. Sync
    // and no_backend both show cloudOff, but one offers to continue offline and the other only to
    // dismiss.
    const RecordRow rows[] = {
        {UserFacingError::network(), ErrorCategory::network, "network", ErrorIcon::wifiOff, ErrorAction::continueOffline},
        {UserFacingError::gpsTimeout(), ErrorCategory::permission, "gps_timeout", ErrorIcon::gpsOff, ErrorAction::retry},
        {UserFacingError::auth(), ErrorCategory::auth, "auth", ErrorIcon::lockOutline, ErrorAction::retry},
        {UserFacingError::locationServicesDisabled(), ErrorCategory::permission, "location_services_disabled",
         ErrorIcon::locationDisabled, ErrorAction::openSettings},
        {UserFacingError::locationPermission(), ErrorCategory::permission, "location_permission", ErrorIcon::locationOff,
         ErrorAction::openSettings},
        {UserFacingError::permission(), ErrorCategory::permission, "permission", ErrorIcon::securityShield,
         ErrorAction::openSettings},
        {UserFacingError::accessDenied(), ErrorCategory::permission, "access_denied", ErrorIcon::securityShield,
         ErrorAction::dismiss},
        {UserFacingError::qr(), ErrorCategory::qrFormat, "qr", ErrorIcon::qrCodeScanner, ErrorAction::retry},
        {UserFacingError::sync(), ErrorCategory::dataSync, "sync", ErrorIcon::cloudOff, ErrorAction::continueOffline},
        {UserFacingError::noBackend(), ErrorCategory::noBackend, "no_backend", ErrorIcon::cloudOff, ErrorAction::dismiss},
        {UserFacingError::notVerified(), ErrorCategory::notVerified, "not_verified", ErrorIcon::securityShield,
         ErrorAction::dismiss},
        {UserFacingError::generic(), ErrorCategory::generic, "generic", ErrorIcon::errorOutline, ErrorAction::dismiss},
    };
    for (const RecordRow &row : rows) {
        const QString stem = QString::fromUtf8(row.stem);
        EXPECT_EQ(row.record.category(), row.category) << row.stem;
        // For the stem "gps_timeout" this expects "err_gps_timeout_title"; the message and
        // guidance keys differ only in the ending.
        EXPECT_EQ(row.record.titleKey(), QStringLiteral("err_%1_title").arg(stem));
        EXPECT_EQ(row.record.messageKey(), QStringLiteral("err_%1_msg").arg(stem));
        EXPECT_EQ(row.record.guidanceKey(), QStringLiteral("err_%1_guidance").arg(stem));
        EXPECT_EQ(row.record.icon(), row.icon) << row.stem;
        EXPECT_EQ(row.record.action(), row.action) << row.stem;
        // A fixed record comes without a detail, and so does generic() when it is called with no
        // argument.
        EXPECT_FALSE(row.record.detail().has_value()) << row.stem;
    }
}

TEST(ErrorTexts, TranslatedThroughLocalisationsOrKeysWithoutThem)
{
    const UserFacingError e = UserFacingError::network();
    // Without localisations the keys themselves are returned, so a caller gets a usable text even
    // when no language is loaded.
    EXPECT_EQ(e.getTitle(nullptr), QStringLiteral("err_network_title"));
    EXPECT_EQ(e.getGuidance(nullptr), QStringLiteral("err_network_guidance"));
    // The same record is asked for in both languages, which works because it stores keys and looks
    // the text up on each call.
    for (const char *locale : {"en_KE", "sw_KE"}) {
        const AppLocalizations *l10n = L10n::forLocale(QString::fromLatin1(locale));
        EXPECT_EQ(e.getTitle(l10n), l10n->translate(QStringLiteral("err_network_title")));
        EXPECT_EQ(e.getMessage(l10n), l10n->translate(QStringLiteral("err_network_msg")));
        // The comparisons above would also pass if a missing key were handed back unchanged on
        // both sides. This one makes sure that a real translation was found.
        EXPECT_NE(e.getTitle(l10n), QStringLiteral("err_network_title")) << "the tables hold this key";
    }
    const AppLocalizations *en = L10n::forLocale(QStringLiteral("en_KE"));
    EXPECT_EQ(UserFacingError::generic(QString()).getMessage(en), en->translate(QStringLiteral("err_generic_msg")))
        << "an empty detail does not replace the message";
    // A detail that is not empty is shown untranslated, even when localisations are given.
    EXPECT_EQ(UserFacingError::generic(QStringLiteral("Lot closed")).getMessage(en), QStringLiteral("Lot closed"));
}

// GoogleTest builds a new fixture for each test, so each one has its own capture object.
class ErrorLogTest : public ::testing::Test
{
protected:
    LogCapture capture;
    // A reference to the captured list, so lines logged later in a test show up here. It must stay
    // declared after capture, because members are initialised in the order of their declaration.
    const QStringList &lines = capture.lines();
};

TEST_F(ErrorLogTest, LogsContextAndRawTextInOneLine)
{
    // The three calls pass an exception, an empty raw error and a plain text. They are logged in
    // turn with the prefix "Exception: ", as the word "null", and unchanged. The returned records
    // do not matter here, as the log line is written during parsing.
    AppErrorHandler::parse(std::runtime_error("boom"), QStringLiteral("Finance"));
    AppErrorHandler::parse(RawError(), QStringLiteral("Startup"));
    AppErrorHandler::parse(QStringLiteral("Lot is closed"), QStringLiteral("Lots"));
    // Guards the indexing below, and also shows that each call writes exactly one line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("[AppErrorHandler Log] devContext: Finance | rawError: Exception: boom"));
    EXPECT_EQ(lines[1], QStringLiteral("[AppErrorHandler Log] devContext: Startup | rawError: null"));
    EXPECT_EQ(lines[2], QStringLiteral("[AppErrorHandler Log] devContext: Lots | rawError: Lot is closed"));
}

TEST_F(ErrorLogTest, AGuardsRefusalIsLoggedInItsOwnWordsWhateverItsCause)
{
    const QString refusal = QStringLiteral("Collection-hub dashboard requires a verified, online collection-hub operator.");
    // The user would see three different records for these causes, yet the log must hold the
    // guard's own sentence each time. The cause itself does not appear in the line.
    for (const GuardCause cause : {GuardCause::noBackend, GuardCause::offline, GuardCause::notVerified})
        AppErrorHandler::parse(std::make_exception_ptr(StateError(refusal, cause)), QStringLiteral("Processing"));
    ASSERT_EQ(lines.size(), 3);
    // One comparison serves all three lines, since nothing in them may depend on the cause.
    for (const QString &line : lines)
        EXPECT_EQ(line, QStringLiteral("[AppErrorHandler Log] devContext: Processing | rawError: Exception: ") + refusal);
}

TEST_F(ErrorLogTest, SecretsInTheRawErrorAreRedacted)
{
    // The secret has to be registered before the parser runs, because the line is written during
    // that call and could not be cleaned afterwards.
    Logging::registerSecret(QStringLiteral("7731"));
    AppErrorHandler::parse(QStringLiteral("Invalid PIN 7731"), QStringLiteral("Unlock"));
    ASSERT_EQ(lines.size(), 1);
    // Checks that the digits are gone without fixing what is put in their place. The next check
    // makes sure that the line was still written with its context, so the first cannot pass merely
    // because the entry is empty.
    EXPECT_FALSE(lines[0].contains(QLatin1String("7731")));
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("[AppErrorHandler Log] devContext: Unlock | rawError: ")));
}

} // namespace
