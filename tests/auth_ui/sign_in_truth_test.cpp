// What the sign-in pages say about where the app stands: whether a backend is configured
// and answers, what a person can do without one, and in the language they chose.
#include "auth_ui_fixture.h"
#include "screens/auth/language_auth_screen.h"
#include "platform/biometric_auth.h"
#include "platform/platform_registry.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Starts with the colon, so it can be appended directly to a sentence that has no full stop.
const QString kNoBackendTail = QStringLiteral(": set KAVENDU_SUPABASE_URL and KAVENDU_SUPABASE_ANON_KEY and start Kavendu again.");

// Both fixtures drive one screen the same way.
class TruthScreenDriver
{
public:
    // The screen is a top-level widget built on a reference to the state. Close it before opening
    // the next one, since the pointer is simply overwritten, and before the state is reset.
    void open(AppState &state, int width)
    {
        screen = new LanguageAuthScreen(state);
        screen->resize(width, 760);
        screen->show();
        settle();
    }
    // The pointer clears itself when the screen is deleted, so the call in TearDown() does nothing
    // harmful after a test has closed its screen already.
    void close()
    {
        delete screen;
        QCoreApplication::processEvents();
    }
    // Several rounds, because handling one event can queue further work that the next checks
    // depend on.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString footer() const { return screen->frame()->heroPane()->footer(); }
    // A missing label comes back as "<no name>" text instead of a null pointer, so a failed
    // comparison tells which widget was absent. waitForError() depends on the leading "<".
    QString label(const QString &name) const
    {
        auto *label = Ui::find<QLabel>(screen, name);
        return label ? label->text() : QStringLiteral("<no %1>").arg(name);
    }
    QString button(const QString &name) const
    {
        auto *button = Ui::find<QAbstractButton>(screen, name);
        return button ? button->text() : QStringLiteral("<no %1>").arg(name);
    }
    // True once the alert exists and has a text; the "<" test rules out the placeholder from
    // label(). The result is false after five seconds without an error.
    bool waitForError()
    {
        return QTest::qWaitFor([this] { return !label(QStringLiteral("errorAlertText")).startsWith(QLatin1Char('<'))
                                               && !label(QStringLiteral("errorAlertText")).isEmpty(); },
                               5000);
    }
    QPointer<LanguageAuthScreen> screen;
};

// No backend client: what scripts/run.sh starts without the two settings.
class NoBackendSignInTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        AppTheme::applyLightTheme();
        m_ui.make(tempPath(QStringLiteral("store")));
        m_ui.state->isInitialized = true;
        m_ui.state->isOnline = true; // the internet may well be there; the backend is not
    }
    void TearDown() override
    {
        // The screen goes before the state it refers to.
        m_view.close();
        m_ui.reset();
        PlatformFixture::TearDown();
    }
    DetachedState m_ui;
    TruthScreenDriver m_view;
};

// The state claims to be online here, yet the footer must report the absent backend: that fact
// outranks the online flag.
TEST_F(NoBackendSignInTest, TheFooterSaysNoBackendIsConfigured)
{
    // Both widths are wide enough for the hero pane that carries the footer, which the first check
    // in the loop confirms.
    for (const int width : {1200, 1440}) {
        m_view.open(*m_ui.state, width);
        ASSERT_TRUE(m_view.screen->frame()->heroPane()->isVisible()) << width;
        EXPECT_EQ(m_view.footer(), QStringLiteral("Version 1.0.0 \u2022 Offline: no backend configured"));
        saveSnapshot(m_view.screen, QStringLiteral("auth_welcome_no_backend_%1").arg(width));
        m_view.close();
    }
}

// The two paths answer differently. Sign-in reports an unknown account in its ordinary words,
// while registration explains that no backend is configured and adds the two settings.
TEST_F(NoBackendSignInTest, SignInAndRegistrationNameTheTwoSettings)
{
    for (const int width : {560, 1200}) {
        m_view.open(*m_ui.state, width);
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("welcomeSignInButton")));
        ASSERT_TRUE(Ui::type(m_view.screen, QStringLiteral("phoneInput"), QStringLiteral("0799999999")));
        // No login button is pressed afterwards: entering the fourth digit is what starts the
        // sign-in attempt.
        ASSERT_TRUE(Ui::type(m_view.screen, QStringLiteral("loginPinBoxesInput"), QStringLiteral("1234")));
        ASSERT_TRUE(m_view.waitForError());
        EXPECT_EQ(m_view.label(QStringLiteral("errorAlertText")),
                  QStringLiteral("No account found matching this Phone Number or National ID."));
        saveSnapshot(m_view.screen, QStringLiteral("auth_login_no_backend_%1").arg(width));
        m_view.close();
    }

    for (const int width : {560, 1200}) {
        m_view.open(*m_ui.state, width);
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("welcomeRegisterButton")));
        // ID, name and phone all satisfy the form rules, so the error that follows comes from the
        // absent backend and not from validation.
        ASSERT_TRUE(Ui::type(m_view.screen, QStringLiteral("idNumberInput"), QStringLiteral("12345678")));
        ASSERT_TRUE(Ui::type(m_view.screen, QStringLiteral("firstNameInput"), QStringLiteral("Amina")));
        ASSERT_TRUE(Ui::type(m_view.screen, QStringLiteral("phoneInput"), QStringLiteral("712345678")));
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("proceedButton")));
        ASSERT_TRUE(m_view.waitForError());
        EXPECT_EQ(m_view.label(QStringLiteral("errorAlertText")),
                  QStringLiteral("No backend is configured, so a new account cannot be registered") + kNoBackendTail);
        // The person stays on the first registration page, with the error in view, instead of
        // moving on to a step that cannot succeed.
        EXPECT_EQ(m_view.screen->currentView(), AuthView::register1);
        EXPECT_TRUE(m_ui.state->pendingRegistrations.isEmpty()) << "nothing is kept for a registration that cannot finish";
        saveSnapshot(m_view.screen, QStringLiteral("auth_register_no_backend_%1").arg(width));
        m_view.close();
    }
}

// A platform whose fingerprint check can run and passes.
class PassingBiometricAuth final : public BiometricAuth
{
public:
    // All three answers are given without waiting, but they still arrive through coroutines, so a
    // screen learns of them by awaiting the task.
    QCoro::Task<bool> canCheckBiometrics() override { co_return true; }
    QCoro::Task<bool> isDeviceSupported() override { co_return true; }
    QCoro::Task<bool> authenticate(BiometricPrompt) override { co_return true; }
};

TEST_F(NoBackendSignInTest, FingerprintLoginIsOfferedOnlyWhereACheckCanRun)
{
    for (const int width : {390, 1280}) {
        m_view.open(*m_ui.state, width);
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("welcomeSignInButton")));
        // Proves that the sign-in view is open; otherwise the absent fingerprint button in the
        // next check would mean nothing.
        ASSERT_NE(Ui::find<QWidget>(m_view.screen, QStringLiteral("loginButton")), nullptr);
        EXPECT_EQ(Ui::find<QWidget>(m_view.screen, QStringLiteral("fingerprintButton")), nullptr) << width;
        saveSnapshot(m_view.screen, QStringLiteral("auth_login_no_fingerprint_%1").arg(width));
        m_view.close();
    }

    // Installed before the screen is opened, so the new screen finds a check that can run.
    PlatformRegistry::install<BiometricAuth>(std::make_unique<PassingBiometricAuth>());
    m_view.open(*m_ui.state, 390);
    ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("welcomeSignInButton")));
    // Whether a check can run is answered by a task, so the button may appear later than the click
    // that opened the view.
    m_view.settle();
    EXPECT_NE(Ui::find<QWidget>(m_view.screen, QStringLiteral("fingerprintButton")), nullptr)
        << "a machine with a check offers it";
    PlatformRegistry::uninstall<BiometricAuth>();
}

TEST_F(NoBackendSignInTest, ResetPinSaysOnlyThisDevicesAccountsCanBeFound)
{
    for (const int width : {390, 1280}) {
        m_view.open(*m_ui.state, width);
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("welcomeSignInButton")));
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("forgotPinButton")));
        // The sign-in view also has an input named phoneInput. Typing before the view has changed
        // could fill that one instead.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_view.screen->currentView() == AuthView::forgotPin1; }, 5000));
        ASSERT_TRUE(Ui::type(m_view.screen, QStringLiteral("phoneInput"), QStringLiteral("0799999999")));
        ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("sendResetCodeButton")));
        ASSERT_TRUE(m_view.waitForError());
        // The message combines the result of the search with its limit: accounts kept on this
        // device were looked through, and no others could be.
        EXPECT_EQ(m_view.label(QStringLiteral("errorAlertText")),
                  QStringLiteral("No account found for this phone number. No backend is configured, so only the "
                                 "accounts kept on this device can be found")
                      + kNoBackendTail);
        EXPECT_EQ(m_view.screen->currentView(), AuthView::forgotPin1);
        saveSnapshot(m_view.screen, QStringLiteral("auth_reset_pin_no_backend_%1").arg(width));
        m_view.close();
    }
}

// isButton decides which lookup reads the text, since a label and a button are found through
// different widget types.
struct LanguageTextCase {
    const char *objectName;
    bool isButton;
    const char *english;
};

// Texts of the welcome and sign-in views: the screen's own English words.
const LanguageTextCase kWelcomeTexts[] = {
    {"welcomeTitle", false, "Welcome"},
    {"welcomeSignInButton", true, "Sign In"},
    {"welcomeRegisterButton", true, "Register"},
};
const LanguageTextCase kSignInTexts[] = {
    {"loginButton", true, "Login"},
    {"signUpButton", true, "Sign up"},
    {"forgotPinButton", true, "Forgot your PIN? Reset via SMS OTP"},
};

// The choice reaches the state and the language chip, while the texts of both views stay as they
// are in the tables.
TEST_F(NoBackendSignInTest, ChoosingKiswahiliSetsTheLanguageAndKeepsTheSignInTexts)
{
    m_view.open(*m_ui.state, 1200);
    auto shown = [this](const LanguageTextCase &c) {
        const QString name = QString::fromLatin1(c.objectName);
        return c.isButton ? m_view.button(name) : m_view.label(name);
    };
    m_view.screen->showLanguageSelector();
    m_view.settle();
    // Rows are picked by their language property, so the search does not depend on how a row is
    // worded.
    for (QPushButton *row : m_view.screen->findChildren<QPushButton *>(QStringLiteral("languageRow")))
        if (row->property("language").toString() == QLatin1String("Kiswahili"))
            row->click();
    m_view.settle();

    EXPECT_EQ(m_ui.state->language, QStringLiteral("Kiswahili"));
    EXPECT_EQ(m_view.button(QStringLiteral("languageChip")), QStringLiteral("Kiswahili"));
    for (const LanguageTextCase &c : kWelcomeTexts)
        EXPECT_EQ(shown(c), QString::fromUtf8(c.english)) << c.objectName;
    saveSnapshot(m_view.screen, QStringLiteral("auth_welcome_kiswahili_1200"));

    // This view is opened after the language has changed, so its texts are checked for a view
    // entered with Kiswahili already set.
    ASSERT_TRUE(Ui::click(m_view.screen, QStringLiteral("welcomeSignInButton")));
    m_view.settle();
    for (const LanguageTextCase &c : kSignInTexts)
        EXPECT_EQ(shown(c), QString::fromUtf8(c.english)) << c.objectName;
}

// The selector is a dialog of the two rows at any width: no close cross, no sheet; a tap
// outside closes it and changes nothing.
TEST_F(NoBackendSignInTest, TheLanguageSelectorIsADialogOfItsRowsAtAnyWidth)
{
    m_view.open(*m_ui.state, 390);
    m_view.screen->showLanguageSelector();
    m_view.settle();
    // The modal is looked up from the window, so it is found wherever in that window it is
    // attached.
    auto *modal = m_view.screen->window()->findChild<ResponsiveModal *>();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
    EXPECT_FALSE(modal->findChild<QWidget *>(QStringLiteral("modalCloseButton")));
    EXPECT_EQ(modal->findChildren<QPushButton *>().size(), 2) << "the two language rows and no other button";
    // A marked row gets a "*", so one comparison covers the order of the rows, their languages and
    // which one is current.
    QStringList rows;
    for (QPushButton *row : modal->findChildren<QPushButton *>(QStringLiteral("languageRow")))
        rows << row->property("language").toString() + (row->property("marked").toBool() ? QStringLiteral("*") : QString());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("English*"), QStringLiteral("Kiswahili")}));

    // After the tap the modal may be hidden or already deleted. The guarded pointer lets the wait
    // accept either without touching a dead object.
    QPointer<ResponsiveModal> shown(modal);
    modal->pressBarrier();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 5000));
    EXPECT_EQ(m_ui.state->language, QStringLiteral("English"));
}

// A backend client pointed at the fake backend.
class BackendFooterTest : public BackendFixture
{
protected:
    // Leaves isOnline to the test, because the footer depends on it and has to be checked in both
    // states.
    void SetUp() override
    {
        BackendFixture::SetUp();
        AppTheme::applyLightTheme();
        m_ui.make(tempPath(QStringLiteral("store")));
        m_ui.state->isInitialized = true;
    }
    void TearDown() override
    {
        m_view.close();
        m_ui.reset();
        BackendFixture::TearDown();
    }
    DetachedState m_ui;
    TruthScreenDriver m_view;
};

TEST_F(BackendFooterTest, TheFooterFollowsWhetherTheBackendAnswers)
{
    // Set directly because no screen exists yet; the footer reads it when the screen is opened.
    m_ui.state->isOnline = true;
    m_view.open(*m_ui.state, 1200);
    EXPECT_EQ(m_view.footer(), QStringLiteral("Version 1.0.0 \u2022 Connected to Live Nodes"));
    // The language chip is as tall as its two 18-pixel corner radii, so its corners are
    // drawn round (radii taller than the chip are dropped and the chip drawn square).
    auto *chip = m_view.screen->findChild<QPushButton *>(QStringLiteral("languageChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_GE(chip->height(), 36);
    EXPECT_LE(chip->height(), 40);
    saveSnapshot(m_view.screen, QStringLiteral("auth_welcome_connected_1200"));

    // Goes through the setter this time: the screen is already open and its footer has to follow
    // the change without being built again.
    m_ui.state->setOnlineStatus(false);
    m_view.settle();
    // Plain "Offline", without "no backend configured", because a client exists here and only the
    // connection is down.
    EXPECT_EQ(m_view.footer(), QStringLiteral("Version 1.0.0 \u2022 Offline"));
    saveSnapshot(m_view.screen, QStringLiteral("auth_welcome_backend_offline_1200"));
}

} // namespace
