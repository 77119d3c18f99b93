// Forgot-PIN views of the sign-in screen: phone, SMS code, new PIN.
#include "l10n/app_error_handler.h"
#include "l10n/user_facing_error.h"
#include "screens/auth/auth_page.h"
#include "screens/auth/language_auth_screen.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/phone_number_field.h"
#include "widgets/auth/pin_boxes.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>

using namespace AuthPageParts;

namespace {

// A forgot-PIN page: the brand logo at the top, a white panel with rounded top corners
// at the bottom holding the view's content.
QVBoxLayout *forgotPinFrame(AuthPage *page)
{
    // The colour name is replaced first and %1 is left for arg(), which puts in the page's own
    // name. One rule thus serves all three pages, as in "QWidget#forgotPin1View", and the
    // background does not spread to child widgets.
    page->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#%1 { background: %mist50; }")).arg(page->objectName()));
    Kit::column(page, {0, 0, 0, 0}, 0);
    auto *column = scrollColumn(page, 0, 0, 0, 0, AppTheme::sheet(QStringLiteral("%mist50")));
    column->setSpacing(0);
    column->addSpacing(40);
    column->addWidget(AuthControls::brandLogo(false, page), 0, Qt::AlignHCenter);
    // The stretch takes the spare height and pushes the panel to the bottom. The fixed 24 pixels
    // after it keep a gap under the logo when there is no spare height.
    column->addStretch(1);
    column->addSpacing(24);
    // sheetPanel() sets this pointer to the layout inside the panel. Callers add their widgets to
    // that returned layout, not to the scrolling column around it.
    QVBoxLayout *content = nullptr;
    column->addWidget(sheetPanel(page, &content));
    return content;
}

} // namespace

AuthPage *LanguageAuthScreen::buildForgotPinStep1View()
{
    auto *page = new AuthPage(QStringLiteral("forgotPin1View"));
    auto *content = forgotPinFrame(page);
    content->addWidget(title(QStringLiteral("Reset PIN"), page));
    content->addWidget(bodyText(QStringLiteral("We will send a verification code to your registered phone number"), page));
    auto *alert = new AuthErrorAlert(page);
    content->addWidget(alert);
    auto *phoneField = new PhoneNumberField(QStringLiteral("Registered Phone Number"), QStringLiteral("0712 345 678"),
                                            f.forgotPinCountryCode, page);
    phoneField->input()->setText(f.phone);
    content->addWidget(phoneField);
    // textEdited fires for the user's typing but not for setText(), so the refresh below can write
    // to the input without coming back here. The text is stored directly, without an update for
    // each key.
    connect(phoneField->input(), &QLineEdit::textEdited, page, [this](const QString &text) { f.phone = text; });
    connect(phoneField, &PhoneNumberField::countryChanged, page,
            [this](const QString &code) { update([code](AuthScreenFields &s) { s.forgotPinCountryCode = code; }); });
    auto *send = filledButton(QStringLiteral("Send PIN Reset Code"), QStringLiteral("sendResetCodeButton"), page);
    send->setFixedHeight(56);
    content->addWidget(send);
    auto *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("cancelResetButton"), page);
    content->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(send, &QPushButton::clicked, page, [this] { run(sendPinResetCode()); });
    connect(cancel, &QPushButton::clicked, page, [this] {
        update([](AuthScreenFields &s) {
            s.errorMessage.clear();
            s.currentView = AuthView::login;
        });
    });
    page->onRefresh([this, alert, phoneField] {
        alert->setMessage(f.errorMessage);
        phoneField->setCountryCode(f.forgotPinCountryCode);
        // The text is set only when it differs, because setText() moves the cursor to the end.
        // Without the test, a refresh while the user edits the middle of the number would make the
        // cursor jump.
        if (phoneField->input()->text() != f.phone)
            phoneField->input()->setText(f.phone);
    });
    return page;
}

// Asks for a reset code and opens the code view only when the request is accepted. On a false
// result it returns early, so no countdown starts and the user stays on the phone view.
QCoro::Task<> LanguageAuthScreen::sendPinResetCode()
{
    const QString phone = AppState::composePhoneWithCountryCode(f.phone, f.forgotPinCountryCode);
    showError({});
    QPointer<BlockingProgressDialog> progress = openProgress();
    if (!co_await acceptedWhileShown(m_state.initiatePinReset(phone), progress))
        co_return;
    startCountdown();
    // A code typed in an earlier attempt is cleared, so the next view opens with an empty input.
    update([](AuthScreenFields &s) {
        s.code.clear();
        s.currentView = AuthView::forgotPin2;
    });
}

AuthPage *LanguageAuthScreen::buildForgotPinStep2View()
{
    auto *page = new AuthPage(QStringLiteral("forgotPin2View"));
    auto *content = forgotPinFrame(page);
    content->addWidget(title(QStringLiteral("Verify Code"), page));
    // The line starts empty because its text contains the session's phone number, which is read at
    // each refresh and not when the page is built.
    auto *sentTo = bodyText({}, page);
    sentTo->setObjectName(QStringLiteral("codeSentLine"));
    content->addWidget(sentTo);
    auto *alert = new AuthErrorAlert(page);
    content->addWidget(alert);
    auto *codeEdit = codeField(QStringLiteral("resetCodeInput"), QStringLiteral("000000"), page);
    codeEdit->setText(f.code);
    content->addWidget(codeEdit);
    connect(codeEdit, &QLineEdit::textEdited, page, [this](const QString &text) { f.code = text; });
    auto *verify = filledButton(QStringLiteral("Verify Code"), QStringLiteral("verifyResetCodeButton"), page);
    content->addWidget(verify);
    const ResendRow resend = resendRow(content, page);
    connect(verify, &QPushButton::clicked, page, [this] { run(verifyPinResetCode()); });
    connect(resend.resend, &QPushButton::clicked, page, [this] { run(resendPinResetCode()); });
    page->onOpen([codeEdit] { codeEdit->setFocus(); });
    page->onRefresh([this, sentTo, alert, codeEdit, resend] {
        sentTo->setText(QStringLiteral("Enter the 6-digit code sent to ") + m_state.sessionPhone);
        alert->setMessage(f.errorMessage);
        if (codeEdit->text() != f.code)
            codeEdit->setText(f.code);
        showResendCountdown(resend, resendCountdown());
    });
    return page;
}

// A code shorter than six characters is refused here, before any check is awaited: "12345" has
// size 5 and only shows the message. The PIN is cleared on success because the next view shows the
// same field that other views use.
QCoro::Task<> LanguageAuthScreen::verifyPinResetCode()
{
    if (f.code.size() < 6) {
        showError(QStringLiteral("Please enter the 6-digit code"));
        co_return;
    }
    if (!co_await checkTypedCode())
        co_return;
    update([](AuthScreenFields &s) {
        s.pin.clear();
        s.currentView = AuthView::forgotPin3;
    });
}

QCoro::Task<> LanguageAuthScreen::resendPinResetCode()
{
    // A request is sent only once the countdown has reached 0; with 12 seconds left, for example,
    // the call ends here without a message.
    if (resendCountdown() != 0)
        co_return;
    QPointer<LanguageAuthScreen> self(this);
    // The resend asks for the same number as step 1: the typed number under the country
    // code chosen there.
    const QString phone = AppState::composePhoneWithCountryCode(f.phone.trimmed(), f.forgotPinCountryCode);
    showError({});
    QPointer<BlockingProgressDialog> progress = openProgress();
    std::optional<QString> message;
    // The exception is stored rather than handled in the catch block, so that success, refusal and
    // failure all pass through the one line that closes the progress dialog.
    std::exception_ptr thrown;
    try {
        message = co_await m_state.initiatePinReset(phone);
    } catch (...) {
        thrown = std::current_exception();
    }
    // The dialog is closed before the screen is tested, so it also goes away when the screen has
    // been deleted or is no longer shown.
    BlockingProgressDialog::closeIfOpen(progress);
    if (!self || !stillShown())
        co_return;
    if (thrown) {
        const UserFacingError error = AppErrorHandler::parse(thrown, QStringLiteral("resendPinResetOtp"));
        // Only the error's category decides the wording: a network failure points the user to the
        // connection, anything else gets the general text. A refusal that comes back as a message
        // is shown unchanged further down.
        const bool network = error.category() == ErrorCategory::network;
        showError(network ? QStringLiteral("Unable to resend code. Please check your internet connection.")
                                     : QStringLiteral("Unable to resend verification code. Please try again."));
        co_return;
    }
    if (message) {
        showError(*message);
        co_return;
    }
    // The countdown restarts only after an accepted request. After a failure it is still 0, so the
    // user can try again at once.
    startCountdown();
}

AuthPage *LanguageAuthScreen::buildForgotPinStep3View()
{
    auto *page = new AuthPage(QStringLiteral("forgotPin3View"));
    auto *content = forgotPinFrame(page);
    content->addWidget(title(QStringLiteral("Set New PIN"), page));
    content->addWidget(bodyText(QStringLiteral("Create a new 4-digit security PIN for your account"), page));
    auto *alert = new AuthErrorAlert(page);
    content->addWidget(alert);
    PinBoxes *pins = addPinBoxes(QStringLiteral("newPinBoxes"), page, content);
    // Focus is set each time the view opens, not when it is built, since the page is not yet on
    // screen at that point.
    page->onOpen([pins] { pins->focusInput(); });
    auto *reset = filledButton(QStringLiteral("Reset PIN & Login"), QStringLiteral("resetPinButton"), page);
    content->addWidget(reset);
    connect(reset, &QPushButton::clicked, page, [this] { run(resetPinAndLogin()); });
    page->onRefresh([this, alert, pins] {
        alert->setMessage(f.errorMessage);
        pins->setText(f.pin);
    });
    return page;
}

// Sends the new PIN and, on success, leaves for the router page that follows sign-in. Fewer than
// four digits are refused first, before the progress dialog opens, so that return has no dialog to
// close.
QCoro::Task<> LanguageAuthScreen::resetPinAndLogin()
{
    if (f.pin.size() < 4) {
        showError(QStringLiteral("Please enter a 4-digit PIN"));
        co_return;
    }
    QPointer<LanguageAuthScreen> self(this);
    showError({});
    QPointer<BlockingProgressDialog> progress = openProgress();
    const auto message = co_await m_state.completePinReset(f.pin);
    // As with the resend, closing comes before the test of the screen, so no return below can
    // leave the dialog open.
    BlockingProgressDialog::closeIfOpen(progress);
    if (!self || !stillShown())
        co_return;
    if (message) {
        showError(*message);
        co_return;
    }
    feedback(QStringLiteral("PIN reset successfully! Welcome to your dashboard."), true);
    replaceWith(QStringLiteral("/post_auth_router"));
}
