// Welcome, sign-in and sign-in-code views of the sign-in screen.
#include "screens/auth/auth_page.h"
#include "screens/auth/language_auth_screen.h"
#include "screens/auth/pin_confirmation_dialog.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/auth/phone_number_field.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QVBoxLayout>

using namespace AuthPageParts;

namespace {

// The dark welcome page: the background picture under a dark blue gradient.
class WelcomePage : public AuthPage
{
public:
    using AuthPage::AuthPage;

protected:
    // The picture is painted first and the gradient over it. The shade's alpha runs from 120 of
    // 255 at the top to 235 at the bottom, so the picture shows through by roughly half behind the
    // chip and hardly at all behind the buttons.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintAuthBackdrop(p, rect());
        QLinearGradient shade(rect().topLeft(), rect().bottomLeft());
        shade.setColorAt(0, QColor(11, 31, 58, 120));
        shade.setColorAt(1, QColor(11, 31, 58, 235));
        fillInBands(p, rect(), shade);
    }
};

// The language chip. Its translucent rounded fill inside its border is one fill that Qt's
// raster engine would hand to its pool of threads, started for it (one per core, kept for
// half a minute): drawn in bands of a few rows, the same picture is painted right here.
class LanguageChip : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        // Copies the chip's current text and its enabled, hover and pressed state into the option
        // once, so each band drawn below shows the same state.
        initStyleOption(&option);
        paintInBands(painter, rect(), [&] { painter.drawControl(QStyle::CE_PushButton, option); });
    }
};

// Keeps just the last four characters: "0712345678" becomes four bullets and "5678". A number of
// four characters or fewer, the empty one included, comes back unmasked.
QString maskedForCode(const QString &phone)
{
    return phone.size() > 4 ? QStringLiteral("\u2022\u2022\u2022\u2022") + phone.right(4) : phone;
}

// A "4-digit PIN" label with the eye button at its end.
QWidget *pinLabelRow(const QString &label, QWidget *parent, QPushButton **eye)
{
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 0, 0, 0});
    layout->addWidget(AuthControls::fieldLabel(label, row));
    layout->addStretch();
    auto *button = new QPushButton(row);
    button->setObjectName(QStringLiteral("showPinButton"));
    // The 22 px icon is centred by hand: (36 - 22) / 2 = 7 across and (32 - 22) / 2 = 5 down. A
    // new size for the button or the icon needs a new position in move() below.
    button->setFixedSize(36, 32);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; min-height: 0; padding: 0; }"));
    auto *icon = new AuthGlyphIcon(AuthGlyph::eyeOff, QColor(AppTheme::Palette::slate500), 22, button);
    icon->setObjectName(QStringLiteral("showPinIcon"));
    // The icon lies on top of the button, so without this it would take the clicks meant for the
    // button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->move(7, 5);
    layout->addWidget(button);
    *eye = button;
    return row;
}

} // namespace

// Clears the PIN and the typed number along with the error, so the form opens blank.
// preferQuickLogin and loginCountryCode stay as they are, so the choice between the quick and the
// full form outlives a visit to the welcome page.
void LanguageAuthScreen::goToLogin()
{
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.pin.clear();
        s.identifier.clear();
        s.currentView = AuthView::login;
    });
}

// The views share one set of fields, so a number, code or PIN typed while signing in would
// otherwise turn up in the registration steps. Each text field touched by these views is emptied
// before the view changes.
void LanguageAuthScreen::goToRegister()
{
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.name.clear();
        s.identifier.clear();
        s.phone.clear();
        s.code.clear();
        s.pin.clear();
        s.currentView = AuthView::register1;
    });
}

// Drops the PIN but, unlike goToLogin(), keeps the identifier, so the number already typed on the
// sign-in form is still in the fields.
void LanguageAuthScreen::goToForgotPin()
{
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.pin.clear();
        s.currentView = AuthView::forgotPin1;
    });
}

AuthPage *LanguageAuthScreen::buildWelcomeView()
{
    auto *page = new WelcomePage(QStringLiteral("welcomeView"));
    auto *column = Kit::column(page, {28, 10, 16, 28});

    auto *chipRow = new QHBoxLayout;
    chipRow->addStretch();
    auto *chip = new LanguageChip(page);
    chip->setObjectName(QStringLiteral("languageChip"));
    chip->setCursor(Qt::PointingHandCursor);
    // Exactly as tall as its two corner radii: corners whose radii add up to more than the
    // height are drawn square.
    chip->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.16); color: white; border-radius: 18px;"
                                       " padding: 0 14px 0 34px; min-height: 34px; max-height: 34px; font-weight: 600;"
                                       " border: 1px solid rgba(255,255,255,0.25); }"));
    auto *globe = new AuthGlyphIcon(AuthGlyph::language, Qt::white, 18, chip);
    globe->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The chip is 34 px of content plus a 1 px border above and below, 36 in all, so y = 9 centres
    // the 18 px globe. It spans x = 11 to 29, inside the 34 px of left padding that keeps the
    // caption clear of it.
    globe->move(11, 9);
    chipRow->addWidget(chip);
    column->addLayout(chipRow);
    connect(chip, &QPushButton::clicked, page, [this] { showLanguageSelector(); });
    // The caption is set only here, so the chip has no text until the page is first refreshed, and
    // it follows m_state.language from then on.
    page->onRefresh([this, chip] { chip->setText(m_state.language); });

    auto *middle = Kit::column(nullptr, {12, 0, 28, 0});
    // The stretches 2, 3 and 1 share out the spare height: with 600 px left over, 200 go above the
    // logo, 300 between the title and Sign In, and 100 below Register.
    middle->addStretch(2);
    middle->addWidget(AuthControls::brandLogo(true, page), 0, Qt::AlignHCenter);
    auto *welcome = new QLabel(QStringLiteral("Welcome"), page);
    welcome->setObjectName(QStringLiteral("welcomeTitle"));
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: 600; background: transparent;"));
    middle->addWidget(welcome);
    middle->addStretch(3);
    auto *signIn = new QPushButton(QStringLiteral("Sign In"), page);
    signIn->setObjectName(QStringLiteral("welcomeSignInButton"));
    signIn->setFixedHeight(56);
    signIn->setCursor(Qt::PointingHandCursor);
    signIn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 1.5px solid white;"
                                         " border-radius: 16px; font-weight: 700; font-size: 16px; }"));
    auto *registerButton = new QPushButton(QStringLiteral("Register"), page);
    registerButton->setObjectName(QStringLiteral("welcomeRegisterButton"));
    registerButton->setFixedHeight(56);
    registerButton->setCursor(Qt::PointingHandCursor);
    registerButton->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: white; color: %navy900; border-radius: 16px;"
                                                 " font-weight: 700; font-size: 16px; }")));
    middle->addWidget(signIn);
    middle->addSpacing(16);
    middle->addWidget(registerButton);
    middle->addStretch(1);
    column->addLayout(middle, 1);
    // The page is the context object here and in the other connections, so a connection ends with
    // its page although the lambda itself refers to the screen.
    connect(signIn, &QPushButton::clicked, page, [this] { goToLogin(); });
    connect(registerButton, &QPushButton::clicked, page, [this] { goToRegister(); });
    return page;
}

// Builds one of two forms: the quick one greets the remembered account and asks just for the PIN,
// the full one also asks for the phone number. The choice is made once, here, and captured by the
// handlers, so a later change of preferQuickLogin takes effect only in a newly built page. Live
// values such as the error, the PIN and the busy state go through the refreshers instead.
AuthPage *LanguageAuthScreen::buildLoginView()
{
    auto *page = new AuthPage(QStringLiteral("loginView"));
    page->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#loginView { background: %mist50; }")));
    auto *outer = Kit::column(page, {0, 0, 0, 0}, 0);
    // The top bar has to go into the outer layout before scrollColumn() is called, because that
    // function finds the same layout on the page and appends the scroll area beneath whatever is
    // already there.
    topBar(outer, page, [this] {
        update([](AuthScreenFields &s) {
            s.errorMessage.clear();
            s.currentView = AuthView::welcome;
        });
    }, false);
    auto *column = scrollColumn(page, 0, 0, 0, 0, AppTheme::sheet(QStringLiteral("%mist50")));
    column->setSpacing(0);
    column->addSpacing(30);
    column->addWidget(AuthControls::brandLogo(false, page), 0, Qt::AlignHCenter);
    // Flexible space between the logo and the sheet (none when the window is short).
    column->addStretch(1);
    QVBoxLayout *sheet = nullptr;
    column->addWidget(sheetPanel(page, &sheet));

    // Both conditions are needed: without a remembered number there is no account to greet, and
    // preferQuickLogin is turned off when the user asks for a different number.
    const bool quick = !m_state.lastRememberedPhone.isEmpty() && f.preferQuickLogin;
    page->setProperty("quickUnlock", quick);
    // Records which of the two forms this page holds, 1 for quick and 0 for full, because the view
    // name is "loginView" for both.
    page->setProperty("formKind", quick ? 1 : 0);

    PhoneNumberField *phoneField = nullptr;
    if (quick) {
        auto *avatar = new QLabel(page);
        // A radius of 32 on a 64 px square gives a circle, and the 34 px figure sits in its middle
        // at (64 - 34) / 2 = 15.
        avatar->setFixedSize(64, 64);
        avatar->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %blue100; border-radius: 32px;")));
        auto *person = new AuthGlyphIcon(AuthGlyph::person, QColor(AppTheme::Palette::blue600), 34, avatar);
        person->move(15, 15);
        sheet->addWidget(avatar, 0, Qt::AlignHCenter);
        auto *hello = new QLabel(QStringLiteral("Welcome Back,"), page);
        hello->setAlignment(Qt::AlignCenter);
        hello->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 14px;")));
        sheet->addWidget(hello);
        auto *name = new QLabel(page);
        name->setObjectName(QStringLiteral("quickUnlockName"));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 24px; font-weight: 800;")));
        sheet->addWidget(name);
        auto *phone = new QLabel(page);
        phone->setObjectName(QStringLiteral("quickUnlockPhone"));
        phone->setAlignment(Qt::AlignCenter);
        phone->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 13px; font-weight: 700;")));
        sheet->addWidget(phone);
        page->onRefresh([this, name, phone] {
            // An account remembered without a name is greeted by its number, which then appears in
            // both labels.
            name->setText(m_state.lastRememberedName.isEmpty() ? m_state.lastRememberedPhone : m_state.lastRememberedName);
            phone->setText(m_state.lastRememberedPhone);
        });
    } else {
        sheet->addWidget(title(QStringLiteral("Sign In"), page));
        sheet->addWidget(bodyText(QStringLiteral("Enter the phone number used when you registered"), page));
    }

    auto *alert = new AuthErrorAlert(page);
    sheet->addWidget(alert);
    page->onRefresh([this, alert] { alert->setMessage(f.errorMessage); });

    if (!quick) {
        phoneField = new PhoneNumberField(QStringLiteral("Phone Number"), QStringLiteral("0712 345 678"), f.loginCountryCode, page);
        sheet->addWidget(phoneField);
        // textEdited reports typing only, not setText(), so the refresher below can fill the field
        // without coming back here. The text is stored directly rather than through update().
        connect(phoneField->input(), &QLineEdit::textEdited, page, [this](const QString &text) { f.identifier = text; });
        connect(phoneField, &PhoneNumberField::countryChanged, page, [this](const QString &code) {
            update([code](AuthScreenFields &s) { s.loginCountryCode = code; });
        });
        // The text is set only when it differs, because setText() moves the cursor to the end and
        // would disturb someone editing in the middle of the number.
        page->onRefresh([this, phoneField] {
            if (phoneField->input()->text() != f.identifier)
                phoneField->input()->setText(f.identifier);
            phoneField->setCountryCode(f.loginCountryCode);
        });
        // The full form starts in the phone field. The quick form has no such field and puts the
        // focus in the PIN boxes further down.
        page->onOpen([phoneField] { phoneField->input()->setFocus(); });
    }

    QPushButton *eye = nullptr;
    sheet->addWidget(pinLabelRow(QStringLiteral("4-digit PIN"), page, &eye));
    auto *pins = new PinBoxes(!f.showPin, page);
    pins->setObjectName(QStringLiteral("loginPinBoxes"));
    sheet->addWidget(pins);
    connect(eye, &QPushButton::clicked, page, [this] { update([](AuthScreenFields &s) { s.showPin = !s.showPin; }); });
    // The digits are stored before rebuild(). The refresher below writes f.pin back into the
    // boxes, so a refresh with the old value would undo the last keystroke.
    connect(pins, &PinBoxes::textChanged, page, [this](const QString &text) {
        f.pin = text;
        rebuild();
    });
    // The last PIN digit starts the sign-in just as the Login button does. When both fire, the
    // isSigningIn check at the top of either submit method lets the second call return without
    // effect.
    connect(pins, &PinBoxes::completed, page, [this, quick] { run(quick ? submitQuickLogin() : submitLogin()); });
    page->onRefresh([this, pins, eye] {
        pins->setText(f.pin);
        pins->setObscure(!f.showPin);
        // The icon is looked up by type among the button's children because pinLabelRow() hands
        // back just the button.
        if (auto *icon = eye->findChild<AuthGlyphIcon *>())
            icon->setGlyph(f.showPin ? AuthGlyph::eye : AuthGlyph::eyeOff);
    });
    if (quick)
        page->onOpen([pins] { pins->focusInput(); });

    auto *forgot = textButton(QStringLiteral("Forgot your PIN? Reset via SMS OTP"), QStringLiteral("forgotPinButton"), page);
    connect(forgot, &QPushButton::clicked, page, [this] { goToForgotPin(); });

    auto *login = filledButton(QStringLiteral("Login"), QStringLiteral("loginButton"), page);
    connect(login, &QPushButton::clicked, page, [this, quick] { run(quick ? submitQuickLogin() : submitLogin()); });
    auto *fingerprint = outlinedButton(QStringLiteral("Login with Fingerprint"), QStringLiteral("fingerprintButton"), page);
    connect(fingerprint, &QPushButton::clicked, page, [this] { run(unlockWithBiometrics()); });

    if (quick) {
        sheet->addWidget(login);
        // Only the quick form's Login button shows the spinner and is disabled while signing in.
        // In the full form a repeated press is stopped by the check in submitLogin().
        page->onRefresh([this, login] {
            login->setEnabled(!f.isSigningIn);
            setButtonBusy(login, f.isSigningIn, QStringLiteral("Login"));
        });
        sheet->addWidget(fingerprint);
        sheet->addWidget(forgot, 0, Qt::AlignHCenter);
        auto *different = textButton(QStringLiteral("Sign in with a different phone number"),
                                     QStringLiteral("differentPhoneButton"), page);
        // Leaves the view on login and only turns the preference off, which makes `quick` false
        // the next time the page is built. The PIN is cleared because it was typed for the
        // remembered account.
        connect(different, &QPushButton::clicked, page, [this] {
            update([](AuthScreenFields &s) {
                s.errorMessage.clear();
                s.preferQuickLogin = false;
                s.pin.clear();
            });
        });
        sheet->addWidget(different, 0, Qt::AlignHCenter);
    } else {
        sheet->addWidget(forgot, 0, Qt::AlignRight);
        sheet->addWidget(login);
        sheet->addWidget(fingerprint);
        // A way back to the quick form is offered only when a number is remembered, the same
        // condition that form itself depends on.
        if (!m_state.lastRememberedPhone.isEmpty()) {
            auto *backToQuick = textButton(QStringLiteral("Back to Quick PIN Login"), QStringLiteral("backToQuickButton"), page);
            connect(backToQuick, &QPushButton::clicked, page,
                    [this] { update([](AuthScreenFields &s) { s.preferQuickLogin = true; }); });
            sheet->addWidget(backToQuick, 0, Qt::AlignHCenter);
        }
        auto *signUpRow = new QHBoxLayout;
        signUpRow->addStretch();
        signUpRow->addWidget(new QLabel(QStringLiteral("Don't have an account? "), page));
        auto *signUp = textButton(QStringLiteral("Sign up"), QStringLiteral("signUpButton"), page);
        connect(signUp, &QPushButton::clicked, page, [this] { goToRegister(); });
        signUpRow->addWidget(signUp);
        signUpRow->addStretch();
        sheet->addLayout(signUpRow);
    }
    // Runs for both forms. Availability is read again on each refresh, so the button can appear or
    // vanish while the page is open. The automatic prompt is also considered on each refresh, and
    // biometricAutoTriggered keeps it from being repeated.
    page->onRefresh([this, fingerprint] {
        fingerprint->setVisible(m_state.isBiometricCheckAvailable());
        checkAutoTriggerBiometrics();
    });
    return page;
}

// Checks the input of the full form before anything is sent. The first failed check shows its
// message and ends the attempt with isSigningIn still false, so the user can correct the field and
// try again at once.
QCoro::Task<> LanguageAuthScreen::submitLogin()
{
    if (f.isSigningIn)
        co_return;
    const QString phone = AppState::composePhoneWithCountryCode(f.identifier, f.loginCountryCode);
    const qsizetype digits = AppState::phoneDigits(phone).size();
    // The digits are counted after the country code has been added, so the limits apply to the
    // composed number: 8 digits are refused, 9 and 15 pass, 16 are refused.
    if (digits < 9 || digits > 15) {
        showError(QStringLiteral("Enter the phone number used when you registered."));
        co_return;
    }
    if (f.pin.size() < 4) {
        showError(QStringLiteral("Please enter your 4-digit PIN"));
        co_return;
    }
    co_await signInWithRequirement(phone, false);
}

// Signs in to the remembered account. The PIN is checked first. If the remembered number has gone
// since the page was built, there is nothing to unlock, so the preference is switched off and the
// full form takes over without an error message.
QCoro::Task<> LanguageAuthScreen::submitQuickLogin()
{
    if (f.isSigningIn)
        co_return;
    if (f.pin.size() < 4) {
        showError(QStringLiteral("Please enter your 4-digit PIN"));
        co_return;
    }
    if (m_state.lastRememberedPhone.isEmpty()) {
        update([](AuthScreenFields &s) { s.preferQuickLogin = false; });
        co_return;
    }
    co_await signInWithRequirement(m_state.lastRememberedPhone, true);
}

// Common path of both forms. It asks what the number requires, then either unlocks locally with
// the PIN or starts an SMS code and moves to the code view. The number is taken by value because
// the coroutine is suspended several times and m_state.lastRememberedPhone, which may be the
// argument, could change meanwhile.
QCoro::Task<> LanguageAuthScreen::signInWithRequirement(QString phone, bool remembered)
{
    // The screen can be destroyed during any wait below. The pointer then turns null, so it is
    // tested after each co_await before a member is touched, and stillShown() is called only once
    // the screen is known to exist.
    QPointer<LanguageAuthScreen> self(this);
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.isSigningIn = true;
    });
    // Copied before the first wait, so the unlock uses the PIN as it was on submit even if the
    // boxes change while the requirement is being resolved.
    const QString pin = f.pin;
    const LoginRequirement requirement = co_await m_state.resolveLoginRequirement(phone);
    if (!self || !stillShown())
        co_return;
    if (requirement == LoginRequirement::localUnlock) {
        std::optional<QString> message;
        // The remembered account is unlocked by PIN alone, while a typed number has to be passed
        // along to say which account is meant. Either way the outcome is an optional message
        // handed to finishPinUnlock().
        if (remembered)
            message = co_await m_state.unlockRememberedAccountWithPin(pin);
        else
            message = co_await m_state.unlockSessionWithPin(phone, pin);
        if (!self || !stillShown())
            co_return;
        co_await finishPinUnlock(message);
        co_return;
    }
    const auto message = co_await m_state.beginAccountAuthentication(phone);
    if (!self || !stillShown())
        co_return;
    // A message means that authentication could not be started. The view stays on login, and
    // isSigningIn is cleared so that the form accepts another attempt.
    if (message) {
        update([&message](AuthScreenFields &s) {
            s.isSigningIn = false;
            s.errorMessage = *message;
        });
        co_return;
    }
    // The countdown starts before the view changes, so the code view opens with Resend already
    // blocked. Any old code is wiped, but f.pin is kept on purpose: verifyLoginOtp() still needs
    // it once the code has been accepted.
    startCountdown();
    update([](AuthScreenFields &s) {
        s.code.clear();
        s.isVerifyingCode = false;
        s.isSigningIn = false;
        s.currentView = AuthView::loginOtp;
    });
}

// Builds the card where the SMS code is typed. The widgets hold no state of their own: handlers
// write into the shared fields or start a coroutine, and the single refresher at the end derives
// each caption and enabled state from those fields.
AuthPage *LanguageAuthScreen::buildLoginOtpView()
{
    auto *page = new AuthPage(QStringLiteral("loginOtpView"));
    page->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#loginOtpView { background: %slate100; }")));
    auto *outer = Kit::column(page, {0, 0, 0, 0}, 0);
    // Shared by the arrow in the top bar and the "Back to PIN login" button, so both leave the
    // same state behind. The code is dropped, while the PIN and number remain for another attempt.
    auto goBack = [this] {
        update([](AuthScreenFields &s) {
            s.errorMessage.clear();
            s.code.clear();
            s.currentView = AuthView::login;
        });
    };
    QPushButton *back = topBar(outer, page, goBack, true);
    auto *column = scrollColumn(page, 24, 16, 24, 24, AppTheme::sheet(QStringLiteral("%slate100")));
    // Equal stretches above and below keep the card in the middle of a tall window and shrink to
    // nothing in a short one.
    column->addStretch(1);
    auto *card = Kit::styledFrame(page, QStringLiteral("otpCard"), QStringLiteral("QFrame#otpCard { background: white; border-radius: 24px; }"));
    card->setMaximumWidth(460);
    auto *content = Kit::column(card, {24, 28, 24, 24}, 12);
    // As wide as the frame allows (up to 460 px), so the wrapped lines set its height and
    // a longer resend caption still fits; a card sized to its first texts cut them off.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(card);
    column->addStretch(1);

    content->addWidget(new AuthGlyphIcon(AuthGlyph::sms, QColor(AppTheme::Palette::blue600), 56, card), 0, Qt::AlignHCenter);
    content->addWidget(title(QStringLiteral("Verify your phone"), card, 24));
    // Left empty because the sentence contains the masked number, which the refresher fills in.
    auto *line = bodyText({}, card);
    line->setObjectName(QStringLiteral("otpSentLine"));
    content->addWidget(line);
    auto *alert = new AuthErrorAlert(card);
    content->addWidget(alert);
    content->addWidget(AuthControls::fieldLabel(QStringLiteral("SMS code"), card));
    auto *codeEdit = codeField(QStringLiteral("otpCodeInput"), QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"), card);
    content->addWidget(codeEdit);
    auto *verify = filledButton(QStringLiteral("Verify & Sign In"), QStringLiteral("verifyOtpButton"), card);
    content->addWidget(verify);
    auto *resend = textButton(QStringLiteral("Resend code"), QStringLiteral("resendOtpButton"), card);
    content->addWidget(resend); // the card's width: a longer countdown caption never clips
    auto *backToPin = textButton(QStringLiteral("Back to PIN login"), QStringLiteral("backToPinButton"), card);
    content->addWidget(backToPin);

    // The sixth character submits the code without a button press: "12345" waits, "123456" starts
    // the check. f.code has to be stored first because verifyLoginOtp() reads it from there.
    // Filling the field with setText() does not emit textEdited, so a refresh never submits.
    connect(codeEdit, &QLineEdit::textEdited, page, [this](const QString &text) {
        f.code = text;
        if (text.size() == 6 && !f.isVerifyingCode)
            run(verifyLoginOtp());
    });
    // Enter and the button submit whatever has been typed, even a short code, and leave it to
    // verifyLoginOtp() to reject it with a message.
    connect(codeEdit, &QLineEdit::returnPressed, page, [this] { run(verifyLoginOtp()); });
    connect(verify, &QPushButton::clicked, page, [this] { run(verifyLoginOtp()); });
    connect(resend, &QPushButton::clicked, page, [this] { run(resendLoginOtp()); });
    connect(backToPin, &QPushButton::clicked, page, goBack);
    page->onOpen([codeEdit] { codeEdit->setFocus(); });
    page->onRefresh([this, line, alert, codeEdit, verify, resend, back, backToPin] {
        line->setText(QStringLiteral("Enter the 6-digit code sent to ") + maskedForCode(sessionOrRememberedPhone())
                      + QStringLiteral(" to finish signing in."));
        alert->setMessage(f.errorMessage);
        if (codeEdit->text() != f.code)
            codeEdit->setText(f.code);
        // While a code is being checked, the field and every button on the page are disabled, the
        // two ways back included, so the view cannot be left halfway through from here.
        codeEdit->setEnabled(!f.isVerifyingCode);
        verify->setEnabled(!f.isVerifyingCode);
        setButtonBusy(verify, f.isVerifyingCode, QStringLiteral("Verify & Sign In"));
        const int seconds = resendCountdown();
        // With 12 seconds left the caption reads "Resend code in 12s" and the button is disabled.
        // At 0 it returns to "Resend code" and can be pressed unless a check is running.
        resend->setText(seconds > 0 ? QStringLiteral("Resend code in") + QStringLiteral(" %1").arg(seconds)
                                          + QStringLiteral("s")
                                    : QStringLiteral("Resend code"));
        resend->setEnabled(seconds == 0 && !f.isVerifyingCode);
        back->setEnabled(!f.isVerifyingCode);
        backToPin->setEnabled(!f.isVerifyingCode);
    });
    return page;
}

// Checks the SMS code first and then signs in with the PIN typed on the previous view.
// isVerifyingCode is set only after the format check, and each path that fails later clears it
// again, since the page stays disabled while it is true.
QCoro::Task<> LanguageAuthScreen::verifyLoginOtp()
{
    if (f.isVerifyingCode)
        co_return;
    QPointer<LanguageAuthScreen> self(this);
    // Blanks around a pasted code are dropped before matching. After that exactly six ASCII digits
    // are required, so "12345" and "12a456" both fail here without a request.
    const QString code = f.code.trimmed();
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(code).hasMatch()) {
        showError(QStringLiteral("Enter the 6-digit SMS code."));
        co_return;
    }
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.isVerifyingCode = true;
    });
    const bool verified = co_await m_state.verifyOtp(code);
    if (!self || !stillShown())
        co_return;
    // An accepted code is not enough by itself: a phone session must exist too before the PIN is
    // tried. If either is lacking, control falls through to the error at the end.
    if (verified && m_state.hasCurrentSupabasePhoneSession()) {
        const auto message = co_await m_state.loginWithPin(sessionOrRememberedPhone(), f.pin);
        if (!self || !stillShown())
            co_return;
        // No message means success. isVerifyingCode is left true while completePinLogin() runs,
        // which keeps the page disabled until the screen is replaced or that method reports an
        // error.
        if (!message) {
            co_await completePinLogin();
            co_return;
        }
        // The code was right but the PIN sign-in failed, so the user goes back to the login view,
        // where the PIN can be corrected and its alert shows the message.
        update([&message](AuthScreenFields &s) {
            s.isVerifyingCode = false;
            s.isSigningIn = false;
            s.errorMessage = *message;
            s.currentView = AuthView::login;
        });
        co_return;
    }
    // Decides only the wording: offline, the failure is put down to the connection, otherwise to
    // the code. The view stays open so that the user can retry or ask for a new code.
    const bool online = m_state.isOnline;
    update([online](AuthScreenFields &s) {
        s.isVerifyingCode = false;
        s.errorMessage = online
            ? QStringLiteral("The code could not be verified. Please check the code or request a new one.")
            : QStringLiteral("Internet connection is required to verify the code. Please check your internet connection.");
    });
}

// The guard repeats the condition under which the Resend button is enabled, so a call from
// elsewhere cannot get round the countdown either. The countdown restarts only after the request
// has been accepted; a refused one leaves Resend available.
QCoro::Task<> LanguageAuthScreen::resendLoginOtp()
{
    if (resendCountdown() != 0 || f.isVerifyingCode)
        co_return;
    if (!co_await acceptedWhileShown(m_state.requestLoginOtp(sessionOrRememberedPhone())))
        co_return;
    startCountdown();
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        // Digits typed for the earlier message are removed so that they are not mistaken for the
        // new code.
        s.code.clear();
    });
}

// Last step after the PIN has been accepted: it makes sure a phone session exists and only then
// leaves for the router page. A message means that failed, and both busy flags are cleared because
// the caller may have come from either view.
QCoro::Task<> LanguageAuthScreen::completePinLogin()
{
    QPointer<LanguageAuthScreen> self(this);
    const auto message = co_await m_state.ensureCurrentSupabasePhoneSession();
    if (!self || !stillShown())
        co_return;
    if (message) {
        update([&message](AuthScreenFields &s) {
            s.isSigningIn = false;
            s.isVerifyingCode = false;
            s.errorMessage = *message;
        });
        co_return;
    }
    f.isSigningIn = false;
    feedback(QStringLiteral("Signed in successfully!"), true);
    replaceWith(QStringLiteral("/post_auth_router"));
}

// Passing the biometric check does not sign in by itself: the PIN is asked for next and does the
// unlocking. A failed check, a closed dialog or a PIN under four digits ends the attempt silently.
// isSigningIn is set only after the dialog, so giving up leaves no busy state to undo.
QCoro::Task<> LanguageAuthScreen::unlockWithBiometrics()
{
    QPointer<LanguageAuthScreen> self(this);
    const bool passed = co_await m_state.authenticateWithBiometrics();
    if (!self || !stillShown() || !passed)
        co_return;
    const std::optional<QString> pin = co_await LanguageAuthScreenPinConfirmationDialog::ask(this);
    if (!self || !stillShown() || !pin || pin->size() < 4)
        co_return;
    update([](AuthScreenFields &s) {
        s.errorMessage.clear();
        s.isSigningIn = true;
    });
    const auto message = co_await m_state.unlockRememberedAccountWithPin(*pin);
    if (!self || !stillShown())
        co_return;
    co_await finishPinUnlock(message);
}

// Called from a refresher, so the prompt is put off to the event loop instead of opening in the
// middle of a refresh. Several refreshes may queue several calls before the first one runs, hence
// the second look at the flag, together with whether the login view is still the current one.
void LanguageAuthScreen::checkAutoTriggerBiometrics()
{
    if (f.biometricAutoTriggered)
        return;
    QTimer::singleShot(0, this, [this] {
        if (!f.biometricAutoTriggered && stillShown() && f.currentView == AuthView::login)
            run(autoTriggerBiometrics());
    });
}

// Offers the biometric prompt once by itself. When biometrics are unavailable or not enabled for
// the remembered account, the flag stays false and a later refresh tries again.
QCoro::Task<> LanguageAuthScreen::autoTriggerBiometrics()
{
    QPointer<LanguageAuthScreen> self(this);
    if (!co_await m_state.canAuthenticateWithBiometrics())
        co_return;
    if (!self || f.biometricAutoTriggered || !co_await m_state.isBiometricEnabledForRememberedAccount())
        co_return;
    if (!self || f.biometricAutoTriggered)
        co_return;
    // Runs that started together can all reach the waits above, so the flag is tested again after
    // them. No wait lies between the last test and this line, so just one run gets past it. It is
    // set even if the screen is no longer shown.
    f.biometricAutoTriggered = true;
    if (stillShown())
        co_await unlockWithBiometrics();
}

// Fetches the preview of the signed-in account. The loading flag goes up before the wait and comes
// down in the same update that stores the result, so a view never sees the new preview while it is
// still marked as loading.
QCoro::Task<> LanguageAuthScreen::loadExistingAccountPreview()
{
    if (!stillShown())
        co_return;
    QPointer<LanguageAuthScreen> self(this);
    update([](AuthScreenFields &s) {
        s.isLoadingAccountPreview = true;
        s.errorMessage.clear();
    });
    auto preview = co_await m_state.loadAuthenticatedAccountPreview();
    if (!self || !stillShown())
        co_return;
    update([&preview](AuthScreenFields &s) {
        s.existingAccountPreview = preview;
        s.isLoadingAccountPreview = false;
    });
}
