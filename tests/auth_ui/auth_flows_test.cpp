/*
 * Drives the sign-in screen and the two account sheets as a user would, by typing and clicking in
 * real widgets, against a fake backend and a clock the tests control. The fixture builds a
 * detached application state, hands it to the sign-in pages, and puts a navigator with the full
 * route table in a window. Each test then follows one path and checks three sides of it: the view
 * or route reached, the requests the backend received, and the state left behind. Steps that run
 * asynchronously are awaited with a time limit before anything is checked.
 */
#include "auth_ui_fixture.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "navigation/navigator.h"
#include "platform/backend/supabase_auth.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/auth/auth_pages.h"
#include "screens/auth/language_auth_screen.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/auth/update_phone_sheet.h"
#include "widgets/auth/change_pin_sheet.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The one PIN the fake backend accepts in its PIN check.
const QString kPin = QStringLiteral("1234");

// The sign-in screen in a navigator whose routes open this build's sign-in pages, against
// the fake backend.
class AuthFlowTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        AppTheme::applyLightTheme();
        // Fixes the time, so resend countdowns move only when a test advances the clock.
        clock().setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime));
        m_ui.make(tempPath(QStringLiteral("store")));
        state().isInitialized = true;
        // The sign-in pages take the state from this shared pointer, so it must be set before a
        // route is opened and cleared again before the state goes.
        AuthPages::setState(m_ui.state.get());
        for (const char *table : {"profiles", "user_role_enrollments", "farmer_kyc_profiles", "aggregator_facilities"})
            m_backend.table(QString::fromLatin1(table));
        // Notes each PIN it is asked about. A wrong PIN is still a 200 reply, with verified false
        // and four attempts left, which is where the number in the sign-in view's error text comes
        // from.
        m_backend.onRpc(QStringLiteral("verify_current_account_pin"), [this](const QJsonObject &params) {
            pinChecks.append(params.value(QStringLiteral("p_pin")).toString());
            const bool verified = params.value(QStringLiteral("p_pin")).toString() == kPin;
            return FakeReply::json(200, QJsonObject{{"verified", verified}, {"locked", false}, {"attempts_remaining", 4}});
        });
        m_window = new QWidget;
        m_window->resize(900, 760);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        RouteTable::registerAll(*m_navigator);
        // Only the sign-in pages are built here; every other route opens its placeholder.
        PageRegistry::clear();
        PageCatalogue::registerAuthPages();
        m_window->show();
    }
    // Takes things down in reverse order of use. The window goes first because its pages work with
    // the state, queued events are then delivered while the state still exists, and the shared
    // pointer is cleared before the state is destroyed so that it never dangles.
    void TearDown() override
    {
        delete m_window;
        QCoreApplication::processEvents();
        PageRegistry::clear();
        AuthPages::setState(nullptr);
        m_ui.reset();
        BackendFixture::TearDown();
    }

    // Valid only between make() in SetUp and reset() in TearDown.
    AppState &state() { return *m_ui.state; }

    // An account the backend knows: its auth user and its profiles row.
    void addBackendAccount(const QString &phone, const QString &name)
    {
        // Verifying a code creates the auth user in the fake backend. Signing out straight away
        // leaves the account known there but no session on the device.
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), phone, m_backend.otpCode()));
        runTask(client().auth().signOut());
        m_backend.table(QStringLiteral("profiles"))
            .insert(QJsonObject{{"auth_user_id", "user-1"}, {"phone", phone}, {"full_name", name}});
        // Drops the requests made by this preparation, so the tests count only what the screens
        // send.
        m_backend.clearRequests();
    }
    // The rows belong to "user-1", the same id as the profile row above. An empty status is
    // allowed and stands for a registration that was begun without one.
    void addEnrollment(const QString &role, const QString &status)
    {
        m_backend.table(QStringLiteral("user_role_enrollments"))
            .insert(QJsonObject{{"account_id", "user-1"}, {"role", role}, {"status", status}});
    }

    // Opens the route and waits for the screen to appear; callers check the result for null before
    // relying on it.
    LanguageAuthScreen *openSignIn()
    {
        m_navigator->pushNamed(QStringLiteral("/"));
        return Ui::waitFor<LanguageAuthScreen>(m_window, QStringLiteral("languageAuthScreen"));
    }
    // Polls for up to 8 seconds while events keep running. A null screen simply never matches, so
    // the wait ends in false.
    bool waitForView(LanguageAuthScreen *screen, AuthView view)
    {
        return QTest::qWaitFor([&] { return screen && screen->currentView() == view; }, 8000);
    }
    bool waitForRoute(const QString &route)
    {
        return QTest::qWaitFor([&] { return m_navigator->currentRoute() == route; }, 10000);
    }
    // Returns an empty text when no alert is showing, which lets it be added to any failure
    // message.
    QString errorText(QWidget *root) const
    {
        auto *label = Ui::find<QLabel>(root, QStringLiteral("errorAlertText"));
        return label ? label->text() : QString();
    }
    // The phones for which a code was requested, in order. An empty list proves that the form
    // refused the input before sending anything.
    QStringList otpPhones() const
    {
        QStringList phones;
        for (const FakeRequest &request : m_backend.requestsTo(QStringLiteral("/auth/v1/otp")))
            phones.append(request.json().value(QStringLiteral("phone")).toString());
        return phones;
    }

    DetachedState m_ui;
    // Becomes null by itself when the window is deleted, so it cannot be left pointing at a
    // destroyed widget.
    QPointer<QWidget> m_window;
    // Owned by the window through its parent, so it is not deleted separately.
    Navigator *m_navigator = nullptr;
    // The PINs the backend was asked to check, oldest first.
    QStringList pinChecks;
};

TEST_F(AuthFlowTest, NewAccountRegistrationEndsAtTheRolePicker)
{
    LanguageAuthScreen *screen = openSignIn();
    ASSERT_NE(screen, nullptr);
    saveSnapshot(m_window, QStringLiteral("auth_welcome"));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("welcomeRegisterButton")));
    ASSERT_TRUE(waitForView(screen, AuthView::register1));

    // The form refuses short input before anything is sent.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("idNumberInput"), QStringLiteral("1234")));
    // The phone is also still empty here, but the checks below only look at the ID number and the
    // first name.
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("proceedButton")));
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("idNumberError"))->text(), QStringLiteral("Invalid ID number"));
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("firstNameError"))->text(), QStringLiteral("Please enter first name"));
    EXPECT_TRUE(otpPhones().isEmpty());
    saveSnapshot(m_window, QStringLiteral("auth_register_step1_errors"));

    // Typing adds to what the field already holds: "1234" and "5678" make the eight-digit number
    // 12345678.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("idNumberInput"), QStringLiteral("5678")));
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("firstNameInput"), QStringLiteral("Amina")));
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("phoneInput"), QStringLiteral("0712345678")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("proceedButton")));
    ASSERT_TRUE(waitForView(screen, AuthView::register2)) << errorText(m_window).toStdString();
    // The local 0712345678 goes out in international form, with 254 in place of the leading zero.
    EXPECT_EQ(otpPhones(), QStringList{QStringLiteral("+254712345678")});
    // The countdown begins at 59, and the resend button stays disabled while it runs.
    EXPECT_EQ(screen->resendCountdown(), 59);
    EXPECT_FALSE(Ui::find<QAbstractButton>(m_window, QStringLiteral("resendCodeButton"))->isEnabled());
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("codeSentLine"))->text(),
              QStringLiteral("Enter the 6-digit code sent to +254712345678"));

    // The sixth digit submits by itself.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("registerCodeInput"), m_backend.otpCode()));
    ASSERT_TRUE(waitForView(screen, AuthView::register4)) << errorText(m_window).toStdString();
    EXPECT_NE(Ui::find<QWidget>(m_window, QStringLiteral("createAccountButton")), nullptr);
    EXPECT_EQ(Ui::find<QWidget>(m_window, QStringLiteral("biometricPanel")), nullptr)
        << "this machine has no biometric check: fingerprint login is not offered";
    saveSnapshot(m_window, QStringLiteral("auth_register_pin_step"));

    // Three digits are refused when the button is pressed. The "4" typed afterwards completes the
    // PIN to 1234, because the first three digits are still in the boxes.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("registerPinBoxesInput"), QStringLiteral("123")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("createAccountButton")));
    EXPECT_EQ(errorText(m_window), QStringLiteral("Please enter a 4-digit PIN"));
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("registerPinBoxesInput"), QStringLiteral("4")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("createAccountButton")));

    // A new account holds no enrolment: the router opens the onboarding role chooser.
    ASSERT_TRUE(waitForRoute(QStringLiteral("/role_selection"))) << m_navigator->currentRoute().toStdString();
    EXPECT_TRUE(state().isAuthenticated);
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254712345678"));
    const QList<QJsonObject> rows = m_backend.table(QStringLiteral("profiles")).rows();
    // Asserted first, since the lines below read the first row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("full_name")).toString(), QStringLiteral("Amina"));
    EXPECT_FALSE(rows.first().contains(QStringLiteral("pin"))) << "no plain PIN leaves the device";
    EXPECT_EQ(m_navigator->routeStack(), QStringList{QStringLiteral("/role_selection")}) << "each step replaced the last";
}

TEST_F(AuthFlowTest, SignInWithCodeAndPinFollowsTheRouter)
{
    addBackendAccount(QStringLiteral("+254700000001"), QStringLiteral("Wanjiku Kamau"));
    // The missing status is the point of this row: it decides where the router goes at the end.
    addEnrollment(QStringLiteral("aggregator"), QString());

    LanguageAuthScreen *screen = openSignIn();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("welcomeSignInButton")));
    ASSERT_TRUE(waitForView(screen, AuthView::login));

    // Eight digits in all are not a phone.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("phoneInput"), QStringLiteral("0700 00")));
    // No button is pressed here: filling the fourth PIN box submits the form, and the phone is
    // then refused.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("loginPinBoxesInput"), kPin));
    EXPECT_EQ(errorText(m_window), QStringLiteral("Enter the phone number used when you registered."));
    EXPECT_TRUE(otpPhones().isEmpty());

    // Added to the text already in the field, this gives "0700 000 001", which becomes
    // +254700000001 once the spaces are gone. The PIN boxes were filled earlier, so this time the
    // button has to submit.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("phoneInput"), QStringLiteral("0 001")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("loginButton")));
    // No backend session for this phone: a sign-in code is sent and the code view opens.
    ASSERT_TRUE(waitForView(screen, AuthView::loginOtp)) << errorText(m_window).toStdString();
    EXPECT_EQ(otpPhones(), QStringList{QStringLiteral("+254700000001")});
    EXPECT_EQ(screen->resendCountdown(), 59);
    saveSnapshot(m_window, QStringLiteral("auth_login_code"));
    // The code view shows only the last four digits of the number, behind four bullets.
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("otpSentLine"))->text(),
              QStringLiteral("Enter the 6-digit code sent to \u2022\u2022\u2022\u20220001 to finish signing in."));

    // Five digits and the button: refused before the backend is asked.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("otpCodeInput"), QStringLiteral("12345")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("verifyOtpButton")));
    EXPECT_EQ(errorText(m_window), QStringLiteral("Enter the 6-digit SMS code."));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/auth/v1/verify")).isEmpty());

    // The sixth digit completes 123456 and submits without a click.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("otpCodeInput"), QStringLiteral("6")));
    // The only enrolment is an aggregator row without a status: its registration resumes.
    ASSERT_TRUE(waitForRoute(QStringLiteral("/aggregator/register"))) << m_navigator->currentRoute().toStdString()
                                                                         << " " << errorText(m_window).toStdString();
    // The PIN was typed in the first view but is checked only after the code, and exactly once, so
    // the screen has to keep it while the code view is open.
    EXPECT_EQ(pinChecks, QStringList{kPin});
    EXPECT_TRUE(state().isAuthenticated);
    EXPECT_EQ(state().lastRememberedPhone, QStringLiteral("+254700000001"));
}

TEST_F(AuthFlowTest, WrongPinAfterAGoodCodeReturnsToTheSignInView)
{
    addBackendAccount(QStringLiteral("+254700000001"), QStringLiteral("Wanjiku Kamau"));
    LanguageAuthScreen *screen = openSignIn();
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("welcomeSignInButton")));
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("phoneInput"), QStringLiteral("0700000001")));
    // The fourth digit submits the form. The PIN is wrong, yet the code view still opens, because
    // the PIN is checked only once the code has been accepted.
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("loginPinBoxesInput"), QStringLiteral("9999")));
    ASSERT_TRUE(waitForView(screen, AuthView::loginOtp)) << errorText(m_window).toStdString();
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("otpCodeInput"), m_backend.otpCode()));
    ASSERT_TRUE(waitForView(screen, AuthView::login));
    EXPECT_EQ(errorText(m_window), QStringLiteral("Incorrect PIN. Attempts remaining: 4."));
    // Both busy flags have to be down again, so that the user can make another attempt from this
    // view.
    EXPECT_FALSE(screen->fields().isSigningIn);
    EXPECT_FALSE(screen->fields().isVerifyingCode);
    EXPECT_FALSE(state().isAuthenticated);
    // The failed attempt changes the view inside the screen, not the route.
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/"));
}

TEST_F(AuthFlowTest, ForgotPinKeepsTheChosenCountryCodeForTheResend)
{
    addBackendAccount(QStringLiteral("+256712345678"), QStringLiteral("Okello"));
    LanguageAuthScreen *screen = openSignIn();
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("welcomeSignInButton")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("forgotPinButton")));
    ASSERT_TRUE(waitForView(screen, AuthView::forgotPin1));

    auto *country = Ui::waitFor<QComboBox>(m_window, QStringLiteral("countryCodeBox"));
    ASSERT_NE(country, nullptr);
    // Chosen before typing, so the local 0712345678 becomes +256712345678 instead of a number
    // under 254.
    country->setCurrentText(QStringLiteral("+256"));
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("phoneInput"), QStringLiteral("0712345678")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("sendResetCodeButton")));
    ASSERT_TRUE(waitForView(screen, AuthView::forgotPin2)) << errorText(m_window).toStdString();
    EXPECT_EQ(Ui::find<QLabel>(m_window, QStringLiteral("codeSentLine"))->text(),
              QStringLiteral("Enter the 6-digit code sent to +256712345678"));

    EXPECT_FALSE(Ui::find<QAbstractButton>(m_window, QStringLiteral("resendCodeButton"))->isEnabled());
    // Moves the clock past the whole countdown of 59 seconds; handling events afterwards lets the
    // screen notice and enable the button.
    clock().advance(std::chrono::seconds(59));
    QCoreApplication::processEvents();
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("resendCodeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return otpPhones().size() == 2; }, 5000));
    // The first entry is the original request and the second the resend, and both must name the
    // same number.
    EXPECT_EQ(otpPhones(), (QStringList{QStringLiteral("+256712345678"), QStringLiteral("+256712345678")}))
        << "the resend asks for the number under the code chosen in step 1";
    // A resend starts the countdown from the top again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->resendCountdown() == 59; }, 5000));

    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("resetCodeInput"), m_backend.otpCode()));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("verifyResetCodeButton")));
    ASSERT_TRUE(waitForView(screen, AuthView::forgotPin3)) << errorText(m_window).toStdString();
    ASSERT_TRUE(Ui::type(m_window, QStringLiteral("newPinBoxesInput"), QStringLiteral("4321")));
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("resetPinButton")));

    // The account has no enrolments, so the reset signs the user in and leads to the role chooser,
    // as a new registration does.
    ASSERT_TRUE(waitForRoute(QStringLiteral("/role_selection"))) << errorText(m_window).toStdString();
    EXPECT_TRUE(state().isAuthenticated);
    const QJsonObject row = m_backend.table(QStringLiteral("profiles")).rows().first();
    const QString salt = row.value(QStringLiteral("salt")).toString();
    // The salt ends in the full phone number, so the country code chosen in the first step reaches
    // the stored credentials too. The hash is recomputed from the stored salt and must match for
    // the new PIN.
    EXPECT_TRUE(salt.endsWith(QStringLiteral("_+256712345678")));
    EXPECT_EQ(row.value(QStringLiteral("pin_hash")).toString(), AppState::hashPin(QStringLiteral("4321"), salt));
}

TEST_F(AuthFlowTest, OpeningAfterAnUnexpectedSignOutShowsTheFullForm)
{
    // Both values are set before the screen is opened, because it picks its first view from them.
    // The remembered phone would allow a quick login, but the lost session has to win.
    state().sessionRecoveryRequired = true;
    state().lastRememberedPhone = QStringLiteral("+254700000001");
    LanguageAuthScreen *screen = openSignIn();
    ASSERT_TRUE(waitForView(screen, AuthView::login));
    // Showing the message uses up the flag, so it is not left set for the next time the screen
    // opens.
    EXPECT_FALSE(state().sessionRecoveryRequired);
    EXPECT_FALSE(screen->fields().preferQuickLogin);
    EXPECT_NE(Ui::waitFor(m_window, QStringLiteral("phoneInput")), nullptr) << "the full phone-and-PIN form";
    EXPECT_EQ(errorText(m_window),
              QStringLiteral("Your secure session ended. Sign in again with your phone number, SMS code, and PIN."));
}

TEST_F(AuthFlowTest, OpeningWhileSignedInLeavesForTheRouter)
{
    state().isAuthenticated = true;
    // A QPointer, because the screen is replaced during the test and may be gone before the last
    // check.
    QPointer<LanguageAuthScreen> screen = openSignIn();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->currentView(), AuthView::welcome) << "the first frame is the welcome view";
    QString left;
    // The route is copied into a local text, so the wait below does not depend on the screen still
    // existing.
    QObject::connect(screen, &LanguageAuthScreen::left, m_window, [&left](const QString &route) { left = route; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left.isEmpty(); }, 5000));
    EXPECT_EQ(left, QStringLiteral("/post_auth_router"));
    EXPECT_FALSE(m_navigator->routeStack().contains(QStringLiteral("/"))) << "the sign-in screen replaced itself";
}

// The account sheets on a signed-in session.
class AccountSheetTest : public AuthFlowTest
{
protected:
    // Sets up a signed-in session without going through the screens. The account helper ends
    // signed out, so a second verification opens the backend session, and the application state is
    // then filled in to match it. Clearing the requests comes after the verification, so that its
    // traffic is not counted.
    void signIn(const QString &phone)
    {
        addBackendAccount(phone, QStringLiteral("Wanjiku Kamau"));
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), phone, m_backend.otpCode()));
        m_backend.clearRequests();
        state().sessionPhone = phone;
        state().sessionName = QStringLiteral("Wanjiku Kamau");
        state().isAuthenticated = true;
    }
    // A template because the two sheets are separate classes that both offer step().
    template <typename Sheet>
    bool waitForStep(Sheet *sheet, int step)
    {
        return QTest::qWaitFor([&] { return sheet->step() == step; }, 8000);
    }
};

TEST_F(AccountSheetTest, UpdatePhoneMovesTheSessionToTheNewNumber)
{
    signIn(QStringLiteral("+254700000001"));
    QJsonObject changeParams;
    // Keeps the parameters of the call, so the old and the new number can be checked once the
    // change is complete.
    m_backend.onRpc(QStringLiteral("complete_account_phone_change"), [&changeParams](const QJsonObject &params) {
        changeParams = params;
        return FakeReply::empty();
    });
    auto *sheet = new UpdatePhoneSheet(state(), false, m_window);
    sheet->resize(420, 520);
    sheet->show();
    // Follows the sheet in case it deletes itself when it completes; deleting through a null guard
    // at the end does nothing.
    QPointer<UpdatePhoneSheet> guard(sheet);

    // An empty number is reported before a short PIN.
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sendPhoneOtpButton")));
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("Please enter your new phone number"));

    ASSERT_TRUE(Ui::type(sheet, QStringLiteral("securityPinInput"), kPin));
    ASSERT_TRUE(Ui::type(sheet, QStringLiteral("newPhoneInput"), QStringLiteral("0711222333")));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sendPhoneOtpButton")));
    ASSERT_TRUE(waitForStep(sheet, 2)) << sheet->errorMessage().toStdString();
    // Between the two steps the new number is only pending. The session phone takes it over when
    // the change is complete, and the pending value is emptied.
    EXPECT_EQ(state().pendingNewPhone, QStringLiteral("+254711222333"));
    EXPECT_EQ(sheet->resendSeconds(), 59);
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("sheetStepLine"))->text(),
              QStringLiteral("Enter the 6-digit SMS code sent to +254711222333"));

    // Attached before the button is pressed, so the completed signal cannot be missed.
    QSignalSpy done(sheet, &UpdatePhoneSheet::completed);
    ASSERT_TRUE(Ui::type(sheet, QStringLiteral("phoneCodeInput"), m_backend.otpCode()));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("updatePhoneButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 8000)) << sheet->errorMessage().toStdString();
    EXPECT_EQ(changeParams.value(QStringLiteral("p_old_phone")).toString(), QStringLiteral("+254700000001"));
    EXPECT_EQ(changeParams.value(QStringLiteral("p_new_phone")).toString(), QStringLiteral("+254711222333"));
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254711222333"));
    EXPECT_TRUE(state().pendingNewPhone.isEmpty());
    delete guard;
}

TEST_F(AccountSheetTest, DismissedPinResetKeepsTheSessionIdentity)
{
    signIn(QStringLiteral("+254700000001"));
    auto *sheet = new ChangePinSheet(state(), m_window);
    sheet->show();
    QPointer<ChangePinSheet> guard(sheet);
    auto *phone = Ui::waitFor<QLineEdit>(sheet, QStringLiteral("changePinPhoneInput"));
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->text(), QStringLiteral("+254700000001")) << "starts with the session phone";

    // Another account's number does not become the session's phone.
    phone->clear();
    ASSERT_TRUE(Ui::type(sheet, QStringLiteral("changePinPhoneInput"), QStringLiteral("0799888777")));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sendResetCodeButton")));
    // A refusal leaves the sheet on step 1, so there is no step change to wait for; the end of
    // loading marks the answer instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 8000));
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_FALSE(sheet->errorMessage().isEmpty());
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254700000001"));
    EXPECT_TRUE(otpPhones().isEmpty()) << "no code for another account";

    // The own number in its local spelling: a code is sent, then the sheet is dismissed.
    phone->clear();
    ASSERT_TRUE(Ui::type(sheet, QStringLiteral("changePinPhoneInput"), QStringLiteral("0700000001")));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sendResetCodeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->step() == 2; }, 8000)) << sheet->errorMessage().toStdString();
    // Exactly one request in total, in international form, which also confirms that the earlier
    // attempt sent nothing.
    EXPECT_EQ(otpPhones(), QStringList{QStringLiteral("+254700000001")});
    // Deleting the sheet on step 2, with a code already sent, is the dismissal under test: the
    // phone and the signed-in state must both stay as they were.
    delete guard;
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254700000001"));
    EXPECT_TRUE(state().isAuthenticated);
}

TEST_F(AccountSheetTest, ASheetThatOutlivesItsStateClosesWithoutCallingIt)
{
    // At shutdown the application state may go before a sheet that is still open.
    std::unique_ptr<AppState> shortLived = AppState::createDetached();
    // This state belongs to the test alone, so it can be destroyed early without touching the
    // fixture's.
    shortLived->sessionPhone = QStringLiteral("+254700000001");
    auto sheet = std::make_unique<ChangePinSheet>(*shortLived);
    // Shared ownership keeps the progress record alive after the sheet is gone, which makes the
    // last two checks possible.
    const std::shared_ptr<ChangePinSheet::ResetProgress> progress = sheet->progress();
    // The order is the test: the state goes first and the sheet second, so the sheet's cleanup
    // runs with nothing behind it.
    shortLived.reset();
    sheet.reset(); // leaving the sheet must not reach the state that is gone
    EXPECT_TRUE(progress->closed);
    EXPECT_FALSE(progress->submitted);
}

TEST_F(AccountSheetTest, ChangePinChecksShapesBeforeCalling)
{
    signIn(QStringLiteral("+254700000001"));
    // A local object without a parent: it is destroyed at the end of the test body, before
    // TearDown releases the state it refers to.
    ChangePinSheet sheet(state());
    sheet.show();
    // No phone is typed, because the field starts with the session phone.
    ASSERT_TRUE(Ui::click(&sheet, QStringLiteral("sendResetCodeButton")));
    ASSERT_TRUE(waitForStep(&sheet, 2)) << sheet.errorMessage().toStdString();
    EXPECT_EQ(sheet.resendSeconds(), 59);
    ASSERT_TRUE(Ui::type(&sheet, QStringLiteral("changePinCodeInput"), QStringLiteral("12345")));
    // Counted before the click and compared afterwards, so the check does not assume that no
    // verification has been made so far.
    const qsizetype verifies = m_backend.requestsTo(QStringLiteral("/auth/v1/verify")).size();
    ASSERT_TRUE(Ui::click(&sheet, QStringLiteral("verifyCodeButton")));
    EXPECT_EQ(sheet.errorMessage(), QStringLiteral("Please enter the 6-digit code"));
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/auth/v1/verify")).size(), verifies);
    ASSERT_TRUE(Ui::type(&sheet, QStringLiteral("changePinCodeInput"), QStringLiteral("6")));
    ASSERT_TRUE(Ui::click(&sheet, QStringLiteral("verifyCodeButton")));
    ASSERT_TRUE(waitForStep(&sheet, 3)) << sheet.errorMessage().toStdString();

    // A pair of entries for the PIN step and the message they must produce.
    struct Case {
        QString pin, confirmation, message;
    };
    // Shape comes before equality: "12a4" and "123" are each entered twice the same and still
    // fail, one for the letter and the other for the length. Only the two well-formed but
    // different PINs reach the comparison.
    for (const Case &c : {Case{QStringLiteral("12a4"), QStringLiteral("12a4"), QStringLiteral("PIN must be exactly 4 digits")},
                          Case{QStringLiteral("123"), QStringLiteral("123"), QStringLiteral("PIN must be exactly 4 digits")},
                          Case{QStringLiteral("1234"), QStringLiteral("4321"), QStringLiteral("PINs do not match")}}) {
        // setText replaces the field, unlike typing, so no case has to clear what the previous one
        // left.
        Ui::find<QLineEdit>(&sheet, QStringLiteral("newPinInput"))->setText(c.pin);
        Ui::find<QLineEdit>(&sheet, QStringLiteral("confirmPinInput"))->setText(c.confirmation);
        ASSERT_TRUE(Ui::click(&sheet, QStringLiteral("savePinButton")));
        EXPECT_EQ(sheet.errorMessage(), c.message) << c.pin.toStdString();
        // A refusal keeps the sheet on the last step, ready for the next pair.
        EXPECT_EQ(sheet.step(), 3);
    }
    QSignalSpy done(&sheet, &ChangePinSheet::completed);
    Ui::find<QLineEdit>(&sheet, QStringLiteral("newPinInput"))->setText(QStringLiteral("5678"));
    Ui::find<QLineEdit>(&sheet, QStringLiteral("confirmPinInput"))->setText(QStringLiteral("5678"));
    ASSERT_TRUE(Ui::click(&sheet, QStringLiteral("savePinButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 8000)) << sheet.errorMessage().toStdString();
    const QJsonObject row = m_backend.table(QStringLiteral("profiles")).rows().first();
    // The hash is recomputed with the salt stored in the row, so the check holds whatever salt the
    // sheet chose.
    EXPECT_EQ(row.value(QStringLiteral("pin_hash")).toString(),
              AppState::hashPin(QStringLiteral("5678"), row.value(QStringLiteral("salt")).toString()));
}

} // namespace
