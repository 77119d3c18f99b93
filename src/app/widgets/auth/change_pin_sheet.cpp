/*
 * Resets a PIN in three steps: request a code for a phone number, check the code, save the new
 * PIN. Each button starts a coroutine that ignores the click while a call runs, checks the input,
 * awaits AppState and then makes sure the sheet still exists before it touches a member. A small
 * progress record, shared by pointer, outlives the sheet, so a last call that ends after closing
 * can still decide whether the session must be put back. showModal() hosts the sheet and turns its
 * signals into one yes or no.
 */
#include "widgets/auth/change_pin_sheet.h"

#include "services/app_state.h"
#include "widgets/auth/account_sheet_parts.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/resend_countdown.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace AccountSheetParts;

ChangePinSheet::ChangePinSheet(AppState &state, QWidget *parent)
    : AccountSheet(state, QStringLiteral("changePinSheet"), int(AuthGlyph::lock), parent)
{
    QVBoxLayout *s1 = addStep();
    QWidget *step1 = s1->parentWidget();
    s1->addWidget(AuthControls::fieldLabel(QStringLiteral("Registered Phone Number"), step1));
    m_phone = field(QStringLiteral("changePinPhoneInput"), QStringLiteral("e.g. 0712 345 678"), step1);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setText(state.sessionPhone);
    s1->addWidget(m_phone);
    m_send = mainButton(QStringLiteral("Send PIN Reset Code"), QStringLiteral("sendResetCodeButton"), step1);
    s1->addWidget(m_send);

    // The code step gets submitStep1() as its callback, so a code requested from there passes the
    // same phone check and loading guard as the first.
    QVBoxLayout *s2 = addCodeStep(QStringLiteral("changePinCodeInput"), [this] { return submitStep1(); });
    m_verify = mainButton(QStringLiteral("Verify Code"), QStringLiteral("verifyCodeButton"), s2->parentWidget());
    s2->addWidget(m_verify);

    QVBoxLayout *s3 = addStep();
    QWidget *step3 = s3->parentWidget();
    s3->addWidget(AuthControls::fieldLabel(QStringLiteral("New 4-Digit PIN"), step3));
    m_newPin = field(QStringLiteral("newPinInput"), {}, step3, 4, true);
    s3->addWidget(m_newPin);
    s3->addWidget(AuthControls::fieldLabel(QStringLiteral("Confirm New PIN"), step3));
    m_confirmPin = field(QStringLiteral("confirmPinInput"), {}, step3, 4, true);
    s3->addWidget(m_confirmPin);
    m_save = mainButton(QStringLiteral("Reset PIN & Save"), QStringLiteral("savePinButton"), step3);
    s3->addWidget(m_save);

    connect(m_send, &QPushButton::clicked, this, [this] { run(submitStep1()); });
    connect(m_verify, &QPushButton::clicked, this, [this] { run(submitStep2()); });
    connect(m_save, &QPushButton::clicked, this, [this] { run(submitStep3()); });
    // Must come last: refresh() uses all three buttons.
    refresh();
}

ChangePinSheet::~ChangePinSheet()
{
    // Closing the sheet in any way is leaving it.
    abandon();
}

void ChangePinSheet::refresh()
{
    QString line;
    switch (m_step) {
    case 1: line = QStringLiteral("We will send a verification code to your registered phone number."); break;
    case 2: line = QStringLiteral("Enter the 6-digit SMS code sent to ") + m_state.sessionPhone; break;
    default: line = QStringLiteral("Create a new 4-digit security PIN for your account."); break;
    }
    refreshFrame(QStringLiteral("Reset Security PIN (Step %1 of 3)").arg(m_step), line);
    // Only the button of the current step can show as busy. The captions repeat those given in the
    // constructor, so change both together.
    setLoading(m_send, m_loading && m_step == 1, QStringLiteral("Send PIN Reset Code"));
    setLoading(m_verify, m_loading && m_step == 2, QStringLiteral("Verify Code"));
    setLoading(m_save, m_loading && m_step == 3, QStringLiteral("Reset PIN & Save"));
}

QCoro::Task<> ChangePinSheet::submitStep1()
{
    if (m_loading)
        co_return;
    const QString phone = m_phone->text().trimmed();
    if (phone.isEmpty()) {
        refuse(QStringLiteral("Please enter your registered phone number"));
        co_return;
    }
    // The sheet may be deleted during the await. `self` then turns null and has to be tested
    // before m_closed, which is a member of the deleted object.
    QPointer<ChangePinSheet> self(this);
    beginCall();
    const auto message = co_await m_state.initiatePinReset(phone);
    if (!self || m_closed)
        co_return;
    endCodeRequest(message);
}

QCoro::Task<> ChangePinSheet::submitStep2()
{
    if (m_loading)
        co_return;
    const std::optional<QString> code = enteredCode();
    if (!code)
        co_return;
    QPointer<ChangePinSheet> self(this);
    beginCall();
    const bool accepted = co_await m_state.verifyOtp(*code);
    if (!self || m_closed)
        co_return;
    m_loading = false;
    if (accepted) {
        // Empties both fields so that the PIN step never opens with digits left from an earlier
        // pass.
        m_newPin->clear();
        m_confirmPin->clear();
        m_step = 3;
    } else {
        m_error = QStringLiteral("Verification failed. Please check the code and try again.");
    }
    refresh();
}

QCoro::Task<> ChangePinSheet::submitStep3()
{
    if (m_loading)
        co_return;
    const QString pin = m_newPin->text().trimmed();
    const QString confirmation = m_confirmPin->text().trimmed();
    // The shape is checked before the match, so two empty fields are told about the four digits.
    // "123" and "12a4" fail here, while "0000" passes.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(pin).hasMatch()) {
        refuse(QStringLiteral("PIN must be exactly 4 digits"));
        co_return;
    }
    if (confirmation != pin) {
        refuse(QStringLiteral("PINs do not match"));
        co_return;
    }
    QPointer<ChangePinSheet> self(this);
    beginCall();
    // These copies live in the coroutine's frame, so the code after the await can use them even
    // when the sheet, and `this` with it, is gone.
    AppState *state = &m_state;
    const std::shared_ptr<ResetProgress> progress = m_progress;
    // Set before the await: if the sheet closes during the call, abandon() sees it and leaves the
    // decision to the code below.
    progress->submitted = true;
    const auto message = co_await state->completePinReset(pin);
    if (message) {
        // A message means failure. With the flag cleared, a sheet that is still open can try
        // again, and closing it later cancels the reset as usual.
        progress->submitted = false;
        // Closed while the call ran and it failed: nothing was reset, so the session
        // keeps the identity it had.
        if (progress->closed) {
            state->cancelPinReset();
            co_return;
        }
    }
    if (!self || m_closed)
        co_return;
    endLastCall(message);
}

// Reached from the destructor and from showModal(). Example: closing while the last call runs sets
// `closed` but cancels nothing; if that call then fails, submitStep3() does the cancelling.
void ChangePinSheet::abandon()
{
    if (m_closed)
        return;
    stop();
    m_progress->closed = true;
    // A reset whose last call runs or ran keeps what it did; anything earlier gives the
    // session back the phone it had before the sheet asked for a code.
    if (!m_progress->submitted && m_stateAlive)
        m_state.cancelPinReset();
}

QCoro::Task<bool> ChangePinSheet::showModal(QWidget *context, AppState &state)
{
    QPointer<QWidget> host(context);
    QPointer<ChangePinSheet> sheet;
    ResponsiveModalOptions options;
    options.expandBody = false;
    // A bottom sheet at every width (at most 640 px wide and centred on a wide window).
    options.alwaysSheet = true;
    AppState *target = &state;
    // `sheet` is captured by reference; it stays valid because this coroutine's frame is kept
    // while it waits for the modal.
    auto builder = [target, &sheet](ResponsiveModal *modal) -> QWidget * {
        auto *body = new ChangePinSheet(*target);
        sheet = body;
        QObject::connect(body, &ChangePinSheet::completed, modal, [modal] { modal->closeWith(true); });
        QObject::connect(body, &ChangePinSheet::closeRequested, modal, [modal] { modal->dismiss(); });
        body->fitToForm(modal->form() == ResponsiveModal::Form::dialog);
        return body;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, builder, options);
    // Only closeWith(true), sent on `completed`, counts as success; no answer at all gives false.
    const bool success = answer && answer->toBool();
    if (!success) {
        if (sheet)
            sheet->abandon();
        co_return false;
    }
    // The context widget may have been destroyed during the wait. The message is then dropped, but
    // the result is still true.
    if (host)
        showSuccess(host, QStringLiteral("Security PIN reset successfully!"));
    co_return true;
}

// The pointers go in as parameters because a coroutine copies those into its frame; captures would
// die with the temporary lambda at the end of the statement. `state` has to outlive the sheet's
// wait.
void ChangePinSheet::open(QWidget *context, AppState &state)
{
    // The modal owns the wait; the task frees itself when it ends.
    [](QWidget *ctx, AppState *s) -> QCoro::Task<> { co_await showModal(ctx, *s); }(context, &state);
}
