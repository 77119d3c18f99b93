// Registration views of the sign-in screen: ID and phone, SMS code, PIN.
#include "screens/auth/auth_page.h"
#include "screens/auth/language_auth_screen.h"
#include "screens/auth/registration_form.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_countries.h"
#include "widgets/auth/phone_number_field.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/toast_icon.h"
#include "widgets/word_capitalization.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>

using namespace AuthPageParts;

namespace {

const QString kPageBackground = AppTheme::sheet(QStringLiteral("%slate50"));

QLabel *fieldError(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %red600; font-size: 12px; background: transparent;")));
    // Hidden until showFieldError gives it text, so a field without an error takes no room in the
    // column.
    label->hide();
    return label;
}

// One call both shows and clears: an empty text hides the label again, which is why callers pass
// the validation result through without testing it.
void showFieldError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// An exception_ptr can only be looked into by rethrowing it. `error` must not be null, so callers
// test it first; the last catch covers thrown values that do not derive from std::exception.
QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The registration page frame: transparent top bar with the back arrow and the logo,
// then a scrolling column with 24 px margins on a very light background.
// A registration step: the top bar, whose back arrow runs `onBack`, over the scrolling column
// (returned) that opens with the step's indicator and its alert (`*alert`).
QVBoxLayout *registrationStep(AuthPage *page, std::function<void()> onBack, const QString &step, const QString &subtitle,
                              const QString &title, double progress, AuthErrorAlert **alert)
{
    // The selector carries the page's object name so that the background applies to the page alone
    // and is not inherited by its children. The name must therefore be set before this runs, which
    // the AuthPage constructor argument sees to.
    page->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(page->objectName(), kPageBackground));
    // No margins here, so the top bar reaches the page's edges; the scrolling column brings its
    // own.
    auto *outer = Kit::column(page, {0, 0, 0, 0}, 0);
    topBar(outer, page, std::move(onBack), true);
    QVBoxLayout *column = scrollColumn(page, 24, 8, 24, 32, kPageBackground);
    column->addWidget(new StepIndicator(step, subtitle, title, progress, page));
    *alert = new AuthErrorAlert(page);
    column->addWidget(*alert);
    return column;
}

} // namespace

// Each input is filled from `f` and writes back to `f` on every edit, so what was typed is still
// there when the user comes back from step 2. Proceed then reads `f` and not the widgets.
AuthPage *LanguageAuthScreen::buildRegisterStep1View()
{
    auto *page = new AuthPage(QStringLiteral("register1View"));
    AuthErrorAlert *alert = nullptr;
    auto *column = registrationStep(
        page, [this] { update([](AuthScreenFields &s) { s.currentView = AuthView::welcome; }); }, QStringLiteral("1/3"),
        QStringLiteral("Verify your account with OTP"), QStringLiteral("Provide your ID type and number"), 0.33, &alert);

    column->addWidget(AuthControls::fieldLabel(QStringLiteral("Select your ID Type"), page));
    auto *idType = new QComboBox(page);
    idType->setObjectName(QStringLiteral("idTypeBox"));
    idType->addItems(AuthLists::idTypes());
    idType->setCurrentText(f.selectedIdType);
    idType->setMinimumHeight(48);
    column->addWidget(idType);
    // Connected only after the list is filled and preset: addItems on an empty box selects the
    // first entry, and with the connection already made that would overwrite the kept type before
    // setCurrentText could restore it.
    connect(idType, &QComboBox::currentTextChanged, page, [this](const QString &type) { f.selectedIdType = type; });

    column->addWidget(AuthControls::fieldLabel(QStringLiteral("ID Number"), page));
    auto *idNumber = textField(QStringLiteral("idNumberInput"), QStringLiteral("Enter ID number"), page);
    // The hint steers an on-screen keyboard only; it does not reject other characters that are
    // typed or pasted.
    idNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    idNumber->setText(f.identifier);
    column->addWidget(idNumber);
    auto *idError = fieldError(QStringLiteral("idNumberError"), page);
    column->addWidget(idError);
    // textEdited fires for the user's edits but not for setText, so filling a field from `f` never
    // writes back into it.
    connect(idNumber, &QLineEdit::textEdited, page, [this](const QString &text) { f.identifier = text; });

    column->addWidget(AuthControls::fieldLabel(QStringLiteral("First Name"), page));
    auto *firstName = textField(QStringLiteral("firstNameInput"), QStringLiteral("Enter first name"), page);
    firstName->setText(f.name);
    WordCapitalization::install(firstName);
    column->addWidget(firstName);
    auto *nameError = fieldError(QStringLiteral("firstNameError"), page);
    column->addWidget(nameError);
    connect(firstName, &QLineEdit::textEdited, page, [this](const QString &text) { f.name = text; });
    FieldErrors::clearWhenChanged(idNumber, idError);
    FieldErrors::clearWhenChanged(firstName, nameError);

    auto *phoneField = new PhoneNumberField(QStringLiteral("Phone Number"), QStringLiteral("712 345 678"),
                                            f.registerCountryCode, page);
    phoneField->input()->setText(f.phone);
    column->addWidget(phoneField);
    connect(phoneField->input(), &QLineEdit::textEdited, page, [this](const QString &text) { f.phone = text; });
    // `code` is captured by value in the inner lambda because it is a reference parameter of the
    // slot.
    connect(phoneField, &PhoneNumberField::countryChanged, page,
            [this](const QString &code) { update([code](AuthScreenFields &s) { s.registerCountryCode = code; }); });

    column->addSpacing(8);
    auto *proceed = filledButton(QStringLiteral("Proceed"), QStringLiteral("proceedButton"), page);
    column->addWidget(proceed);
    column->addStretch();
    // Every field is marked before the early return, so the user sees all the errors at once. A
    // field that has become valid gets an empty text, which takes away its mark from the previous
    // attempt.
    connect(proceed, &QPushButton::clicked, page, [this, idError, nameError, phoneField, idNumber, firstName] {
        const RegistrationFormErrors errors = RegistrationForm::validate(f.identifier, f.name, f.phone);
        showFieldError(idError, errors.idNumber);
        showFieldError(nameError, errors.firstName);
        AppTheme::setError(idNumber, !errors.idNumber.isEmpty());
        AppTheme::setError(firstName, !errors.firstName.isEmpty());
        phoneField->setErrorText(errors.phone);
        if (errors.any())
            return;
        run(submitRegisterStep1());
    });
    // Only the alert and the country are brought in line here. The text inputs are left alone,
    // since they are the source of the values in `f` while this page is open.
    page->onRefresh([this, alert, phoneField] {
        alert->setMessage(f.errorMessage);
        phoneField->setCountryCode(f.registerCountryCode);
    });
    return page;
}

// Registers the user, then has a code sent to the same phone, and moves to step 2 only when both
// succeed. A problem ends the coroutine with a message on the current page, leaving the typed
// fields as they are for another try.
QCoro::Task<> LanguageAuthScreen::submitRegisterStep1()
{
    // New accounts are made by the backend: without one, say so before anything is kept.
    if (!m_state.isSupabaseActive()) {
        showError(AppState::noBackendMessage(QStringLiteral("a new account cannot be registered")));
        co_return;
    }
    if (!m_state.isOnline) {
        showError(QStringLiteral("Internet connection is required to create a new account. Please connect to the "
                                 "internet and try again."));
        co_return;
    }
    // The screen can be destroyed while a call is awaited. After an await, `self` is tested before
    // any member is touched.
    QPointer<LanguageAuthScreen> self(this);
    // Copied before the first await, so that an edit made meanwhile cannot make the code go to a
    // different number than the one registered.
    const QString phone = RegistrationForm::composePhone(f.phone, f.registerCountryCode);
    const QString firstName = f.name.trimmed();
    const QString idNumber = f.identifier.trimmed();
    showError({});
    QPointer<BlockingProgressDialog> progress = openProgress();

    // Two kinds of failure are kept apart: a message returned by the service lands in `failure`,
    // an exception in `thrown`. Capturing by reference is sound because these locals live in this
    // coroutine's frame, which stays suspended until the inner task ends.
    std::optional<QString> failure;
    const std::exception_ptr thrown = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // When registering returns a message, no code is sent. `self` is tested in between because
        // m_state is reached through the screen, which may have gone during the first call.
        failure = co_await m_state.registerUser(idNumber, f.selectedIdType, firstName, phone);
        if (!failure && self)
            failure = co_await m_state.sendOtp(phone);
    });
    // Comes before the test of `self`, so the progress dialog is dealt with even if the screen has
    // gone, and before any error is shown.
    BlockingProgressDialog::closeIfOpen(progress);
    if (!self)
        co_return;
    if (thrown) {
        const QString text = RegistrationForm::smsFailureText(describeError(thrown));
        showError(QStringLiteral("Registration failed: ") + text);
        co_return;
    }
    if (failure) {
        // A returned message is shown word for word, while exception text is reworked and prefixed
        // above.
        showError(*failure);
        co_return;
    }
    if (!stillShown())
        co_return;
    // Started before the view changes, because the refresher of step 2 reads resendCountdown() to
    // decide how the resend row looks.
    startCountdown();
    update([](AuthScreenFields &s) { s.currentView = AuthView::register2; });
}

// The code can be submitted in two ways, by typing its last digit or with the button; both run
// submitRegisterStep2, which does its own checks.
AuthPage *LanguageAuthScreen::buildRegisterStep2View()
{
    auto *page = new AuthPage(QStringLiteral("register2View"));
    AuthErrorAlert *alert = nullptr;
    auto *column = registrationStep(
        page, [this] { update([](AuthScreenFields &s) { s.currentView = AuthView::register1; }); }, QStringLiteral("2/3"),
        QStringLiteral("Enter the verification code"), QStringLiteral("Verify Phone Number"), 0.66, &alert);
    auto *sentTo = bodyText({}, page);
    sentTo->setObjectName(QStringLiteral("codeSentLine"));
    column->addWidget(sentTo);
    auto *codeEdit = codeField(QStringLiteral("registerCodeInput"), QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"), page);
    codeEdit->setText(f.code);
    column->addWidget(codeEdit);
    const ResendRow resend = resendRow(column, page);
    auto *verify = filledButton(QStringLiteral("Verify & Proceed"), QStringLiteral("verifyProceedButton"), page);
    column->addWidget(verify);
    column->addStretch();

    // The sixth character submits by itself: "12345" only updates `f.code`, and adding "6" also
    // starts the check. As setText does not emit textEdited, a code put in by the refresher is not
    // submitted.
    connect(codeEdit, &QLineEdit::textEdited, page, [this](const QString &text) {
        f.code = text;
        if (text.size() == 6)
            run(submitRegisterStep2());
    });
    connect(verify, &QPushButton::clicked, page, [this] { run(submitRegisterStep2()); });
    connect(resend.resend, &QPushButton::clicked, page, [this] { run(resendRegistrationCode()); });
    page->onOpen([codeEdit] { codeEdit->setFocus(); });
    page->onRefresh([this, alert, sentTo, codeEdit, resend] {
        alert->setMessage(f.errorMessage);
        // Read on each refresh rather than when the page is built, so the line follows a change of
        // the session's phone.
        sentTo->setText(QStringLiteral("Enter the 6-digit code sent to ") + m_state.sessionPhone);
        // setText moves the cursor to the end and drops the selection, so it is called only when
        // the texts differ. Otherwise each refresh, such as one for the countdown, would disturb
        // someone correcting a digit in the middle.
        if (codeEdit->text() != f.code)
            codeEdit->setText(f.code);
        showResendCountdown(resend, resendCountdown());
    });
    return page;
}

// Follows the same order as step 1: close the progress dialog, test that the screen exists, then
// report a thrown error or a returned message.
QCoro::Task<> LanguageAuthScreen::resendRegistrationCode()
{
    QPointer<LanguageAuthScreen> self(this);
    showError({});
    QPointer<BlockingProgressDialog> progress = openProgress();
    std::optional<QString> failure;
    // This form of failureOf takes the task's result in its second argument and returns the
    // exception, so both outcomes can be tested below.
    const std::exception_ptr thrown = co_await Awaited::failureOf(m_state.sendOtp(sessionOrRememberedPhone()), failure);
    BlockingProgressDialog::closeIfOpen(progress);
    if (!self)
        co_return;
    if (thrown) {
        const QString text = RegistrationForm::smsFailureText(describeError(thrown));
        showError(text);
        co_return;
    }
    if (failure) {
        showError(*failure);
        co_return;
    }
    // Reached only when the code was sent; after a failure the countdown is not restarted, so the
    // user is not made to wait for a code that never went out.
    startCountdown();
}

// Checks the typed code, then lets the state choose between two continuations: adding a role to an
// existing account, or setting a PIN for a new one.
QCoro::Task<> LanguageAuthScreen::submitRegisterStep2()
{
    // Needed for the button, which can be pressed at any length; the automatic submit comes with
    // six characters already.
    if (f.code.size() < 6) {
        showError(QStringLiteral("Please enter the 6-digit code"));
        co_return;
    }
    if (!m_state.isOnline) {
        showError(QStringLiteral("Internet connection is required to verify the code. Please check your internet "
                                 "connection."));
        co_return;
    }
    QPointer<LanguageAuthScreen> self(this);
    // A false answer ends the step without a message from this method and leaves the view
    // unchanged.
    if (!co_await checkTypedCode())
        co_return;
    const RegistrationPath path = co_await m_state.resolveRegistrationPath();
    if (!self || !stillShown())
        co_return;
    if (path == RegistrationPath::addRole) {
        // focusWidget() is null when no child of the screen has taken the focus.
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        // The PIN is emptied in the same update that changes the view. PIN pages fill their boxes
        // from `f.pin`, so digits left from an earlier visit would otherwise appear there.
        update([](AuthScreenFields &s) {
            s.pin.clear();
            s.currentView = AuthView::registerExistingAccount;
        });
        // Loaded after the view has changed, so the page is already open while the preview is
        // being fetched.
        co_await loadExistingAccountPreview();
    } else {
        update([](AuthScreenFields &s) {
            s.pin.clear();
            s.currentView = AuthView::register4;
        });
    }
}

// The third and last step, despite its number: AuthView has no register3, and the button here runs
// submitRegisterStep3.
AuthPage *LanguageAuthScreen::buildRegisterStep4View()
{
    auto *page = new AuthPage(QStringLiteral("register4View"));
    AuthErrorAlert *alert = nullptr;
    auto *column = registrationStep(
        page, [this] { update([](AuthScreenFields &s) { s.currentView = AuthView::register2; }); }, QStringLiteral("3/3"),
        QStringLiteral("Create a 4-digit PIN, then choose your first role"), QStringLiteral("Set your Security PIN"), 1.0, &alert);
    column->addWidget(bodyText(QStringLiteral("Create a 4-digit PIN to secure your account and use for quick access in the future."),
                               page));
    PinBoxes *pins = addPinBoxes(QStringLiteral("registerPinBoxes"), page, column);
    page->onOpen([pins] { pins->focusInput(); });

    auto *panel = Kit::styledFrame(page, QStringLiteral("biometricPanel"), AppTheme::sheet(QStringLiteral("QFrame#biometricPanel { background: %blue50; border-radius: 16px; }")));
    auto *panelRow = Kit::row(panel, {14, 12, 14, 12});
    panelRow->addWidget(new AuthGlyphIcon(AuthGlyph::fingerprint, QColor(AppTheme::Palette::blue600), 28, panel));
    auto *panelTexts = new QVBoxLayout;
    auto *panelTitle = new QLabel(QStringLiteral("Enable Fingerprint Login"), panel);
    panelTitle->setStyleSheet(AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900; background: transparent;")));
    auto *panelHint = new QLabel(QStringLiteral("Use your fingerprint for quick & secure sign in"), panel);
    panelHint->setWordWrap(true);
    panelHint->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 12px; color: %slate600; background: transparent;")));
    panelTexts->addWidget(panelTitle);
    panelTexts->addWidget(panelHint);
    panelRow->addLayout(panelTexts, 1);
    auto *toggle = new QCheckBox(panel);
    toggle->setObjectName(QStringLiteral("biometricSwitch"));
    panelRow->addWidget(toggle);
    column->addWidget(panel);
    // Uses clicked, not toggled: the refresher calls setChecked, which emits toggled on a change
    // and would start a fingerprint check without the user asking for one.
    connect(toggle, &QCheckBox::clicked, page, [this](bool on) { run(toggleBiometrics(on)); });

    auto *create = filledButton(QStringLiteral("Create Account & Choose Role"), QStringLiteral("createAccountButton"), page);
    column->addWidget(create);
    column->addStretch();
    connect(create, &QPushButton::clicked, page, [this] { run(submitRegisterStep3()); });
    page->onRefresh([this, alert, pins, toggle, panel] {
        alert->setMessage(f.errorMessage);
        pins->setText(f.pin);
        // A click flips the box at once, before the check has passed. Setting it from `f` puts it
        // back to off when the check fails, as the kept value is then false.
        toggle->setChecked(f.enableBiometrics);
        // Asked again on each refresh, so the panel can appear or go while the page is open.
        panel->setVisible(m_state.isBiometricCheckAvailable());
    });
    return page;
}

// Turning the option off takes effect at once; turning it on is kept only after a fingerprint
// check has passed.
QCoro::Task<> LanguageAuthScreen::toggleBiometrics(bool on)
{
    if (!on) {
        update([](AuthScreenFields &s) { s.enableBiometrics = false; });
        co_return;
    }
    QPointer<LanguageAuthScreen> self(this);
    const bool passed = co_await m_state.authenticateWithBiometrics();
    if (!self)
        co_return;
    // Runs for a failed check too: storing false may change nothing in `f`, but the switch still
    // has to be brought back from the clicked position.
    update([passed](AuthScreenFields &s) { s.enableBiometrics = passed; });
    if (passed && stillShown())
        AuthControls::showFeedbackSnackBar(this, QStringLiteral("Fingerprint verified successfully! Fingerprint login enabled."),
                                           AuthControls::kSuccessGreen, ToastGlyph::fingerprint);
    else
        feedback(QStringLiteral("Fingerprint verification failed or cancelled."), false);
}

// Finishes the registration with the PIN and the fingerprint choice. The checks go from local to
// remote: a PIN such as "123" is refused before the connection is looked at, and the service is
// called last.
QCoro::Task<> LanguageAuthScreen::submitRegisterStep3()
{
    if (f.pin.size() < 4) {
        showError(QStringLiteral("Please enter a 4-digit PIN"));
        co_return;
    }
    if (!m_state.isOnline) {
        showError(QStringLiteral("Internet connection is required to complete registration. Please check your "
                                 "internet connection."));
        co_return;
    }
    QPointer<LanguageAuthScreen> self(this);
    showError({});
    // The result is an optional message: no value means success, and a value is the text to show
    // while the user stays on this page.
    const auto message = co_await m_state.completeRegistrationWithPin(f.pin, f.enableBiometrics);
    if (!self || !stillShown())
        co_return;
    if (message) {
        showError(*message);
        co_return;
    }
    replaceWith(QStringLiteral("/post_auth_router"));
}
