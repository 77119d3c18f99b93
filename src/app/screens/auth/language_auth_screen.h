#pragma once

#include "screens/auth/auth_view.h"
#include "services/auth/auth_types.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppState;
class AuthFrame;
class AuthPage;
class BlockingProgressDialog;
class PinBoxes;
class QBoxLayout;
class ResendCountdown;

// What every view of the sign-in screen reads and writes. The five texts stand for the
// screen's input controllers; a view's inputs are bound to them.
struct AuthScreenFields {
    AuthView currentView = AuthView::welcome;
    QString name;
    QString phone;
    QString identifier;
    QString code;
    QString pin;
    QString selectedIdType = QStringLiteral("National ID");
    bool showPin = false;
    bool enableBiometrics = false;
    bool biometricAutoTriggered = false;
    bool preferQuickLogin = true;
    bool isVerifyingCode = false;
    bool isSigningIn = false;
    bool isVerifyingExistingAccount = false;
    bool isLoadingAccountPreview = false;
    std::optional<AuthenticatedAccountPreview> existingAccountPreview;
    QString errorMessage; // empty: no alert
    QString registerCountryCode = QStringLiteral("+254");
    QString loginCountryCode = QStringLiteral("+254");
    QString forgotPinCountryCode = QStringLiteral("+254");
};

// The start screen: welcome, sign-in with PIN or SMS code, registration, confirmation of
// an existing account and PIN reset, each a view drawn inside the responsive frame. It
// leaves only by replacing itself with "/post_auth_router" or "/role_switch".
class LanguageAuthScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LanguageAuthScreen(AppState &state, QWidget *parent = nullptr);
    ~LanguageAuthScreen() override;

    const AuthScreenFields &fields() const { return f; }
    AuthView currentView() const { return f.currentView; }
    int resendCountdown() const;
    AuthFrame *frame() const { return m_frame; }
    // Where the screen went ("" while it is still shown).
    QString leftFor() const { return m_leftFor; }

    // Shows the language dialog of the welcome view.
    void showLanguageSelector();

    // The hero pane's footer: the version and whether a backend is configured and answers.
    QString connectionFooter() const;

Q_SIGNALS:
    // The screen replaced itself with `route`.
    void left(const QString &route);

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class AuthViewBuilder;

    // ---- frame ----
    bool stillShown() const;
    // Changes fields and redraws in one go; a changed currentView builds the new page.
    void update(const std::function<void(AuthScreenFields &)> &change);
    // Shows `message` in the view's alert (an empty text hides it) and redraws.
    void showError(const QString &message);
    void rebuild();
    void buildPage();
    int pageVariant() const;
    void replaceWith(const QString &route);
    void run(QCoro::Task<> task);
    void startCountdown();
    void feedback(const QString &message, bool success);
    BlockingProgressDialog *openProgress();
    // Hidden PIN boxes named `objectName` that show the PIN typed so far, added to `column`;
    // typing stores the PIN and redraws.
    PinBoxes *addPinBoxes(const QString &objectName, QWidget *parent, QBoxLayout *column);
    // Checks the typed SMS code under the progress dialog. False when it was refused (the
    // failure is shown) or the screen went away meanwhile.
    QCoro::Task<bool> checkTypedCode();
    // Awaits a call that answers with a refusal in words (none: it went through), closes
    // `progress` when one is open, and says whether the flow goes on: false when the screen
    // went away or is no longer shown meanwhile, or when the call was refused (the refusal
    // is shown).
    QCoro::Task<bool> acceptedWhileShown(QCoro::Task<std::optional<QString>> call,
                                         QPointer<BlockingProgressDialog> progress = {});
    // The end of a PIN unlock: none (it passed) completes the sign-in; a refusal ends the
    // signing in and is shown.
    QCoro::Task<> finishPinUnlock(std::optional<QString> refusal);
    QCoro::Task<> openScreen();

    // ---- welcome, sign-in and sign-in code (auth_login_views.cpp) ----
    AuthPage *buildWelcomeView();
    AuthPage *buildLoginView();
    AuthPage *buildLoginOtpView();
    void goToLogin();
    void goToRegister();
    void goToForgotPin();
    QCoro::Task<> submitLogin();
    QCoro::Task<> submitQuickLogin();
    QCoro::Task<> signInWithRequirement(QString phone, bool remembered);
    QCoro::Task<> verifyLoginOtp();
    QCoro::Task<> resendLoginOtp();
    QCoro::Task<> completePinLogin();
    QCoro::Task<> unlockWithBiometrics();
    void checkAutoTriggerBiometrics();
    QCoro::Task<> autoTriggerBiometrics();
    QCoro::Task<> loadExistingAccountPreview();

    // ---- registration (auth_register_views.cpp) ----
    AuthPage *buildRegisterStep1View();
    AuthPage *buildRegisterStep2View();
    AuthPage *buildRegisterStep4View();
    QCoro::Task<> submitRegisterStep1();
    QCoro::Task<> submitRegisterStep2();
    QCoro::Task<> submitRegisterStep3();
    QCoro::Task<> resendRegistrationCode();
    QCoro::Task<> toggleBiometrics(bool on);
    bool validateRegisterForm();

    // ---- existing account (auth_existing_account_view.cpp) ----
    AuthPage *buildRegisterExistingAccountView();
    QCoro::Task<> submitExistingAccountVerification();
    QCoro::Task<> useAnotherNumber();

    // ---- forgot PIN (auth_forgot_pin_views.cpp) ----
    AuthPage *buildForgotPinStep1View();
    AuthPage *buildForgotPinStep2View();
    AuthPage *buildForgotPinStep3View();
    QCoro::Task<> sendPinResetCode();
    QCoro::Task<> verifyPinResetCode();
    QCoro::Task<> resendPinResetCode();
    QCoro::Task<> resetPinAndLogin();

    // The phone the code views name: the session phone, else the remembered one.
    QString sessionOrRememberedPhone() const;

    AppState &m_state;
    AuthScreenFields f;
    AuthFrame *m_frame = nullptr;
    QPointer<AuthPage> m_page;
    AuthView m_builtView = AuthView::welcome;
    int m_builtVariant = 0;
    ResendCountdown *m_countdown = nullptr;
    quint64 m_listener = 0;
    bool m_opened = false;
    QString m_leftFor;
    std::vector<QCoro::Task<>> m_tasks;
};

// Texts of the existing-account card.
namespace LanguageAuthScreenText {
// The first user-perceived character upper-cased; "?" for an empty name.
QString avatarInitial(const QString &displayName);
// The role sentence under the account; empty for no roles.
QString roleCountSentence(int roleCount);
} // namespace LanguageAuthScreenText
