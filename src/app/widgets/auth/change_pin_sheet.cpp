#include "widgets/auth/change_pin_sheet.h"

#include "services/app_state.h"
#include "widgets/auth/account_sheet_parts.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/resend_countdown.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

using namespace AccountSheetParts;

ChangePinSheet::ChangePinSheet(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_countdown(new ResendCountdown(this))
{
    setObjectName(QStringLiteral("changePinSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);
    m_title = header(column, this, int(AuthGlyph::lock));
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("sheetStepLine"));
    m_line->setWordWrap(true);
    m_line->setStyleSheet(QStringLiteral("color: #64748B;"));
    column->addWidget(m_line);
    m_alert = new AuthErrorAlert(this);
    column->addWidget(m_alert);

    m_steps = new QStackedWidget(this);
    column->addWidget(m_steps);

    auto *step1 = new QWidget(m_steps);
    auto *s1 = new QVBoxLayout(step1);
    s1->setContentsMargins(0, 0, 0, 0);
    s1->addWidget(AuthControls::fieldLabel(QStringLiteral("Registered Phone Number"), step1));
    m_phone = field(QStringLiteral("changePinPhoneInput"), QStringLiteral("e.g. 0712 345 678"), step1);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setText(state.sessionPhone);
    s1->addWidget(m_phone);
    m_send = mainButton(QStringLiteral("Send PIN Reset Code"), QStringLiteral("sendResetCodeButton"), step1);
    s1->addWidget(m_send);
    m_steps->addWidget(step1);

    auto *step2 = new QWidget(m_steps);
    auto *s2 = new QVBoxLayout(step2);
    s2->setContentsMargins(0, 0, 0, 0);
    m_code = field(QStringLiteral("changePinCodeInput"), QStringLiteral("000000"), step2, 6);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    s2->addWidget(m_code);
    auto *resendRow = new QHBoxLayout;
    m_resend = new QPushButton(QStringLiteral("Resend Code"), step2);
    m_resend->setObjectName(QStringLiteral("resendCodeButton"));
    m_resend->setProperty("kvRole", "text");
    m_resendLabel = new QLabel(step2);
    m_resendLabel->setObjectName(QStringLiteral("resendCountdownLabel"));
    resendRow->addWidget(m_resend);
    resendRow->addStretch();
    resendRow->addWidget(m_resendLabel);
    s2->addLayout(resendRow);
    m_verify = mainButton(QStringLiteral("Verify Code"), QStringLiteral("verifyCodeButton"), step2);
    s2->addWidget(m_verify);
    m_steps->addWidget(step2);

    auto *step3 = new QWidget(m_steps);
    auto *s3 = new QVBoxLayout(step3);
    s3->setContentsMargins(0, 0, 0, 0);
    s3->addWidget(AuthControls::fieldLabel(QStringLiteral("New 4-Digit PIN"), step3));
    m_newPin = field(QStringLiteral("newPinInput"), {}, step3, 4, true);
    s3->addWidget(m_newPin);
    s3->addWidget(AuthControls::fieldLabel(QStringLiteral("Confirm New PIN"), step3));
    m_confirmPin = field(QStringLiteral("confirmPinInput"), {}, step3, 4, true);
    s3->addWidget(m_confirmPin);
    m_save = mainButton(QStringLiteral("Reset PIN & Save"), QStringLiteral("savePinButton"), step3);
    s3->addWidget(m_save);
    m_steps->addWidget(step3);

    connect(m_send, &QPushButton::clicked, this, [this] { run(submitStep1()); });
    connect(m_resend, &QPushButton::clicked, this, [this] { run(submitStep1()); });
    connect(m_verify, &QPushButton::clicked, this, [this] { run(submitStep2()); });
    connect(m_save, &QPushButton::clicked, this, [this] { run(submitStep3()); });
    connect(m_countdown, &ResendCountdown::changed, this, [this] { refresh(); });
    refresh();
}

ChangePinSheet::~ChangePinSheet()
{
    // Closing the sheet in any way is leaving it.
    abandon();
}

int ChangePinSheet::resendSeconds() const
{
    return m_countdown->seconds();
}

void ChangePinSheet::run(QCoro::Task<> task)
{
    std::erase_if(m_tasks, [](const QCoro::Task<> &t) { return t.isReady(); });
    m_tasks.push_back(std::move(task));
}

void ChangePinSheet::refresh()
{
    m_title->setText(QStringLiteral("Reset Security PIN (Step %1 of 3)").arg(m_step));
    switch (m_step) {
    case 1: m_line->setText(QStringLiteral("We will send a verification code to your registered phone number.")); break;
    case 2: m_line->setText(QStringLiteral("Enter the 6-digit SMS code sent to ") + m_state.sessionPhone); break;
    default: m_line->setText(QStringLiteral("Create a new 4-digit security PIN for your account.")); break;
    }
    m_alert->setMessage(m_error);
    m_steps->setCurrentIndex(m_step - 1);
    setLoading(m_send, m_loading && m_step == 1, QStringLiteral("Send PIN Reset Code"));
    setLoading(m_verify, m_loading && m_step == 2, QStringLiteral("Verify Code"));
    setLoading(m_save, m_loading && m_step == 3, QStringLiteral("Reset PIN & Save"));
    const int seconds = m_countdown->seconds();
    m_resend->setEnabled(seconds == 0 && !m_loading);
    m_resendLabel->setText(seconds > 0 ? QStringLiteral("Resend in %1s").arg(seconds) : QString());
    m_resendLabel->setVisible(seconds > 0);
}

QCoro::Task<> ChangePinSheet::submitStep1()
{
    if (m_loading)
        co_return;
    const QString phone = m_phone->text().trimmed();
    if (phone.isEmpty()) {
        m_error = QStringLiteral("Please enter your registered phone number");
        refresh();
        co_return;
    }
    QPointer<ChangePinSheet> self(this);
    m_loading = true;
    m_error.clear();
    refresh();
    const auto message = co_await m_state.initiatePinReset(phone);
    if (!self || m_closed)
        co_return;
    m_loading = false;
    if (message) {
        m_error = *message;
    } else {
        m_countdown->start();
        m_code->clear();
        m_step = 2;
    }
    refresh();
}

QCoro::Task<> ChangePinSheet::submitStep2()
{
    if (m_loading)
        co_return;
    const QString code = m_code->text().trimmed();
    if (code.size() < 6) {
        m_error = QStringLiteral("Please enter the 6-digit code");
        refresh();
        co_return;
    }
    QPointer<ChangePinSheet> self(this);
    m_loading = true;
    m_error.clear();
    refresh();
    const bool accepted = co_await m_state.verifyOtp(code);
    if (!self || m_closed)
        co_return;
    m_loading = false;
    if (accepted) {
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
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(pin).hasMatch()) {
        m_error = QStringLiteral("PIN must be exactly 4 digits");
        refresh();
        co_return;
    }
    if (confirmation != pin) {
        m_error = QStringLiteral("PINs do not match");
        refresh();
        co_return;
    }
    QPointer<ChangePinSheet> self(this);
    m_loading = true;
    m_error.clear();
    refresh();
    AppState *state = &m_state;
    const std::shared_ptr<ResetProgress> progress = m_progress;
    progress->submitted = true;
    const auto message = co_await state->completePinReset(pin);
    if (message) {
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
    m_loading = false;
    if (message) {
        m_error = *message;
        refresh();
        co_return;
    }
    refresh();
    Q_EMIT completed();
}

void ChangePinSheet::abandon()
{
    if (m_closed)
        return;
    m_closed = true;
    m_countdown->cancel();
    m_progress->closed = true;
    // A reset whose last call runs or ran keeps what it did; anything earlier gives the
    // session back the phone it had before the sheet asked for a code.
    if (!m_progress->submitted)
        m_state.cancelPinReset();
}

QCoro::Task<bool> ChangePinSheet::showModal(QWidget *context, AppState &state)
{
    QPointer<QWidget> host(context);
    QPointer<ChangePinSheet> sheet;
    ResponsiveModalOptions options;
    options.expandBody = false;
    AppState *target = &state;
    auto builder = [target, &sheet](ResponsiveModal *modal) -> QWidget * {
        auto *body = new ChangePinSheet(*target);
        sheet = body;
        QObject::connect(body, &ChangePinSheet::completed, modal, [modal] { modal->closeWith(true); });
        return body;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, builder, options);
    const bool success = answer && answer->toBool();
    if (!success) {
        if (sheet)
            sheet->abandon();
        co_return false;
    }
    if (host)
        showSuccess(host, QStringLiteral("Security PIN reset successfully!"));
    co_return true;
}

void ChangePinSheet::open(QWidget *context, AppState &state)
{
    // The modal owns the wait; the task frees itself when it ends.
    [](QWidget *ctx, AppState *s) -> QCoro::Task<> { co_await showModal(ctx, *s); }(context, &state);
}
