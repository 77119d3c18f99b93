/*
 * Runs the actions of a credit request screen: approve, reject, record a repayment or a return,
 * verify pickup, counter-offer, resend the pickup code and open the season policy. A decision goes
 * from a dialog into a coroutine, which marks the screen as running, awaits a call on the app
 * state and passes the outcome to one of two acceptance helpers. Success closes the screen with a
 * notice; a refusal clears the running state and shows its text. Pickup, counter-offer and resend
 * leave the screen open and rebuild it. Since the screen can disappear during a wait, the
 * coroutines hold guarded pointers and check them before touching members.
 */
#include "screens/credit/credit_request_detail_screen.h"

#include "screens/credit/credit_request_detail_blocks.h"
#include "theme/palette.h"

#include "l10n/money_format.h"
#include "navigation/page_flow.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/credit/credit_decision_dialogs.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

// Defines the function lcCreditDetail(), which openSeasonPolicy hands to the policy lookup as its
// log category.
Q_LOGGING_CATEGORY(lcCreditDetail, "kavendu.credit.detail")

using namespace CreditDetailBlocks;

// ---- Decisions ----

void CreditRequestDetailScreen::setDecisionRunning(bool running)
{
    // Setting the value it already has does nothing, so repeated calls cost no rebuild.
    if (m_decisionRunning == running)
        return;
    // The flag must change before rebuild(), which draws the screen from the current state.
    // approveAsCooperativeFinance and showPolicyReturnDialog also read it to refuse a second
    // decision while one is running.
    m_decisionRunning = running;
    rebuild();
}

// Leaves the screen with a result for whoever opened it, then shows a notice in the window that
// remains. Tone arrives as an int and is cast back unchecked, so callers must pass a value of
// AppSnackBar::Tone.
void CreditRequestDetailScreen::closeWithNotice(const QVariant &result, const QString &text, int tone, int milliseconds)
{
    // The window is looked up before navigating, because afterwards this screen may no longer
    // belong to it. From popOrReplace on, no member is touched.
    QWidget *host = window();
    SafeNavigation::popOrReplace(this, QStringLiteral("/dashboard"), result);
    AppSnackBar::showToned(host, text, static_cast<AppSnackBar::Tone>(tone), std::chrono::milliseconds(milliseconds));
}

// Shared ending for decisions whose dialog stays open during the call. Returns true only if the
// screen still exists and nothing was refused, so a caller may use its own members after true and
// must stop after false. It is given guarded pointers because either widget can be gone by the
// time the call finishes. An engaged but empty refusal text still counts as a refusal.
bool CreditRequestDetailScreen::dialogDecisionAccepted(QPointer<CreditRequestDetailScreen> screen,
                                                       QPointer<CreditDecisionForm> dialog,
                                                       const std::optional<QString> &refused, bool refusalInDialog)
{
    // The dialog is released first and independently of the screen, so it becomes usable again
    // even when the screen has gone.
    if (dialog)
        dialog->setBusy(false);
    if (!screen)
        return false;
    screen->setDecisionRunning(false);
    // A refusal leaves the dialog open, so the user can correct the input and confirm again. With
    // refusalInDialog true the text appears inside the dialog, as for a PIN; with false it appears
    // as a snack bar on the screen's window.
    if (refused) {
        if (!refusalInDialog)
            AppSnackBar::showToned(screen->window(), *refused, AppSnackBar::Tone::error);
        else if (dialog)
            dialog->setError(*refused);
        return false;
    }
    if (dialog)
        dialog->close(true);
    return true;
}

// Counterpart of dialogDecisionAccepted for decisions whose dialog has already closed before the
// call, so only the screen needs resetting. A null exception pointer means success; otherwise its
// text goes to a snack bar and the screen stays open for another try.
bool CreditRequestDetailScreen::policyDecisionAccepted(QPointer<CreditRequestDetailScreen> screen,
                                                       const std::exception_ptr &failure)
{
    if (!screen)
        return false;
    screen->setDecisionRunning(false);
    if (failure) {
        AppSnackBar::showToned(screen->window(), FinanceErrors::errorText(failure), AppSnackBar::Tone::error);
        return false;
    }
    return true;
}

// Builds the PIN dialog and connects its confirmation to runPinApproval. Returns null when no form
// could be opened, otherwise the open form. The builder fills the local pin by reference, so the
// code after open() relies on the builder having run by then; the null check on form comes before
// pin is used.
CreditDecisionForm *CreditRequestDetailScreen::showOperatorPinApprovalDialog(const QString &requestId)
{
    QLineEdit *pin = nullptr;
    CreditDecisionForm *form = CreditDecisionForm::open(this, QStringLiteral("Operator Authorization"), QStringLiteral("shield"),
                                                        [&pin](ResponsiveModal *modal) {
        auto *body = new CreditDecisionForm(QStringLiteral("creditPinApproval"),
                                            QStringLiteral("Enter your 4-digit Security PIN to confirm and issue credit approval."),
                                            QStringLiteral("Approve Credit"), QColor(AppTheme::Palette::green700), modal);
        pin = body->addLineField(QString(), QStringLiteral("••••"), QStringLiteral("creditPinApprovalPin"));
        pin->setEchoMode(QLineEdit::Password);
        pin->setMaxLength(4);
        pin->setAlignment(Qt::AlignCenter);
        pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        return body;
    });
    if (!form)
        return nullptr;
    pin->setFocus();
    // The connection holds a guarded pointer instead of the raw form, so runPinApproval can tell
    // whether the form still exists.
    QPointer<CreditDecisionForm> guard(form);
    connect(form, &CreditDecisionForm::confirmed, this, [this, guard, requestId] { runPinApproval(guard, requestId); });
    return form;
}

// Parameters are taken by value so that the coroutine owns its copies: the connection's lambda,
// with its captures, may be destroyed along with the dialog while this is suspended.
QCoro::Task<> CreditRequestDetailScreen::runPinApproval(QPointer<CreditDecisionForm> form, QString requestId)
{
    if (!form)
        co_return;
    // The field is found by object name, and the result is used directly, so this name must stay
    // identical to the one given in showOperatorPinApprovalDialog.
    const QString pin = form->findChild<QLineEdit *>(QStringLiteral("creditPinApprovalPin"))->text().trimmed();
    // Trimming comes before the length test, so "12 " counts as 2 characters and gets the message.
    // As the field holds at most 4, only a full entry without outer spaces passes. Nothing is
    // marked busy yet, so there is nothing to undo on this exit.
    if (pin.size() < 4) {
        form->setError(QStringLiteral("Please enter a complete 4-digit PIN."));
        co_return;
    }
    QPointer<CreditDecisionForm> dialog = form;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    // Quantity, total and notes come from the request the screen holds, not from the dialog. They
    // are read into locals before the running state triggers a rebuild.
    const std::optional<Money> quantity = FV::amount(m_request.value(QStringLiteral("quantity")));
    const std::optional<Money> total = FV::amount(m_request.value(QStringLiteral("total_cost")));
    const std::optional<QString> notes = FV::text(m_request.value(QStringLiteral("notes")));
    // Both are set before the wait: one for the dialog, one for the screen behind it.
    // dialogDecisionAccepted reverses the pair.
    dialog->setBusy(true);
    setDecisionRunning(true);
    const std::optional<QString> refused = co_await state.approveCreditRequest(requestId, quantity, total, notes, pin);
    if (!dialogDecisionAccepted(self, dialog, refused, true))
        co_return;
    closeWithNotice(QVariant(true), QStringLiteral("Credit request approved successfully! Pickup OTP generated."),
                    int(AppSnackBar::Tone::success), 4000);
}

// Opens the repayment form and mirrors its fields into members as the user edits; runRepayment
// reads those members instead of looking up widgets. Returns null if the form did not open.
CreditDecisionForm *CreditRequestDetailScreen::showRecordRepaymentDialog(const QString &requestId, const QString &farmerPhone,
                                                                         Money remaining)
{
    // Amount and reference start afresh at each opening, which discards an earlier unfinished
    // entry. m_repaymentMethod is not reset here, so the last chosen method is preselected.
    m_repaymentAmount = CR::repaymentPrefill(remaining);
    m_repaymentReference = AppState::defaultRepaymentReference(QDateTime::currentMSecsSinceEpoch());
    CreditDecisionForm *form = CreditDecisionForm::open(this, QStringLiteral("Record Credit Repayment"), QStringLiteral("payments"),
                                                        [this, remaining](ResponsiveModal *modal) {
        auto *body = new CreditDecisionForm(QStringLiteral("creditRepayment"), QString(), QStringLiteral("Record Payment"),
                                            QColor(AppTheme::Palette::green700), modal);
        body->addNote(QStringLiteral("Remaining Balance: ") + formatKes(remaining, 2), kDetailInk,
                      QStringLiteral("creditRepaymentBalance"));
        QLineEdit *amount = body->addLineField(QStringLiteral("Amount Paid (KES) *"), QString(),
                                               QStringLiteral("creditRepaymentAmount"));
        amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The text is set before the signal is connected, since the member already holds this
        // value. Later edits then flow one way, from field to member.
        amount->setText(m_repaymentAmount);
        connect(amount, &QLineEdit::textChanged, this, [this](const QString &text) { m_repaymentAmount = text; });
        QComboBox *method = body->addChoice(QStringLiteral("Payment Method"),
                                            {QStringLiteral("M-Pesa"), QStringLiteral("Cash"),
                                             QStringLiteral("Harvest Payroll Deduction")},
                                            m_repaymentMethod, QStringLiteral("creditRepaymentMethod"));
        connect(method, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_repaymentMethod = text; });
        QLineEdit *reference = body->addLineField(QStringLiteral("Transaction Ref / Receipt No."), QString(),
                                                  QStringLiteral("creditRepaymentReference"));
        reference->setText(m_repaymentReference);
        connect(reference, &QLineEdit::textChanged, this, [this](const QString &text) { m_repaymentReference = text; });
        return body;
    });
    if (!form)
        return nullptr;
    QPointer<CreditDecisionForm> guard(form);
    connect(form, &CreditDecisionForm::confirmed, this,
            [this, guard, requestId, farmerPhone] { runRepayment(guard, requestId, farmerPhone); });
    return form;
}

// Records the amount held in the members. As with the other dialog decisions, the form stays open
// until the call has succeeded.
QCoro::Task<> CreditRequestDetailScreen::runRepayment(QPointer<CreditDecisionForm> form, QString requestId, QString farmerPhone)
{
    if (!form)
        co_return;
    // Text that does not parse falls back to a default Money, so the one isPositive test decides
    // for both unreadable and non-positive input. That exit happens before anything is marked busy
    // and leaves the dialog as it was.
    const std::optional<Money> typed = Money::parse(m_repaymentAmount.trimmed());
    const Money amount = typed.value_or(Money());
    if (!amount.isPositive())
        co_return;
    QPointer<CreditDecisionForm> dialog = form;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    // Method and reference are copied because the fields can still write to the members while the
    // call is pending.
    const QString method = m_repaymentMethod;
    const QString reference = m_repaymentReference.trimmed();
    dialog->setBusy(true);
    setDecisionRunning(true);
    const std::optional<QString> refused = co_await state.recordRepayment(farmerPhone, requestId, method, reference, amount);
    if (!dialogDecisionAccepted(self, dialog, refused, false))
        co_return;
    closeWithNotice(QVariant(true), QStringLiteral("Repayment of ") + formatKes(amount, 0) + QStringLiteral(" recorded"),
                    int(AppSnackBar::Tone::success), 4000);
}

// Opens the rejection form. The reviewer kind travels with the connection to runRejection, where
// it selects both the service call and the closing notice.
CreditDecisionForm *CreditRequestDetailScreen::showRejectDialog(const QString &requestId)
{
    // Which reviewer rejects is fixed when the dialog opens.
    const bool cooperativeFinance = m_audience == CreditRequestReviewAudience::cooperativeFinance;
    QPlainTextEdit *reason = nullptr;
    CreditDecisionForm *form = CreditDecisionForm::open(this, QStringLiteral("Reject Credit Request"), QStringLiteral("warning"),
                                                        [&reason](ResponsiveModal *modal) {
        auto *body = new CreditDecisionForm(QStringLiteral("creditReject"),
                                            QStringLiteral("Please provide a reason for rejecting this credit request:"),
                                            QStringLiteral("Reject"), QColor(AppTheme::Palette::red600), modal);
        reason = body->addTextArea(QString(), QStringLiteral("e.g. Credit limit exceeded / Invalid items"),
                                   QStringLiteral("creditRejectReason"), 2);
        return body;
    });
    if (!form)
        return nullptr;
    reason->setFocus();
    QPointer<CreditDecisionForm> guard(form);
    connect(form, &CreditDecisionForm::confirmed, this,
            [this, guard, requestId, cooperativeFinance] { runRejection(guard, requestId, cooperativeFinance); });
    return form;
}

// Rejects through one of two services and brings their different ways of failing into one form, so
// that a single acceptance check serves both.
QCoro::Task<> CreditRequestDetailScreen::runRejection(QPointer<CreditDecisionForm> form, QString requestId,
                                                      bool cooperativeFinance)
{
    if (!form)
        co_return;
    const QString reason = form->findChild<QPlainTextEdit *>(QStringLiteral("creditRejectReason"))->toPlainText().trimmed();
    // The reason needs at least 3 characters after trimming: " ok " shrinks to 2 and ends the run
    // with the dialog still open, while "bad" passes.
    if (reason.size() < 3)
        co_return;
    QPointer<CreditDecisionForm> dialog = form;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    dialog->setBusy(true);
    setDecisionRunning(true);
    std::optional<QString> refused;
    if (cooperativeFinance) {
        const QString financingId = financingIdForActions(requestId);
        // The policy-scoped call reports failure by throwing, whereas rejectCreditRequest returns
        // the refusal text. Catching here turns the exception into that same optional text;
        // without it, the exception would skip dialogDecisionAccepted and leave dialog and screen
        // marked busy.
        try {
            co_await state.rejectPolicyScopedCredit(financingId, reason);
        } catch (...) {
            refused = FinanceErrors::errorText(std::current_exception());
        }
    } else {
        refused = co_await state.rejectCreditRequest(requestId, reason);
    }
    if (!dialogDecisionAccepted(self, dialog, refused, false))
        co_return;
    // The two audiences differ in what the opener receives: true for cooperative finance, an
    // invalid QVariant otherwise. The tone differs as well.
    if (cooperativeFinance)
        closeWithNotice(QVariant(true), QStringLiteral("Credit request rejected"), int(AppSnackBar::Tone::warning), 4000);
    else
        closeWithNotice(QVariant(), QStringLiteral("Credit request rejected"), int(AppSnackBar::Tone::error), 4000);
}

// Asks for confirmation first and calls the service only after the dialog has closed, so a failure
// is reported on the screen.
QCoro::Task<> CreditRequestDetailScreen::approveAsCooperativeFinance(QString financingId)
{
    if (m_decisionRunning)
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString title = QStringLiteral("Approve credit request");
    const QString icon = QStringLiteral("verified_user");
    // The builder is a local of the coroutine, so it lives on while ask() is suspended. Confirming
    // merely closes the form with true, which is the answer awaited below.
    const std::function<CreditDecisionForm *(ResponsiveModal *)> make = [](ResponsiveModal *modal) {
            auto *form = new CreditDecisionForm(QStringLiteral("creditFinanceApprove"),
                                                QStringLiteral("Approve this order and send a pickup OTP to the farmer via SMS?"),
                                                QStringLiteral("Approve"), QColor(AppTheme::Palette::green700), modal);
            QObject::connect(form, &CreditDecisionForm::confirmed, form, [form] { form->close(true); });
            return form;
        };
    const bool accepted = co_await CreditDecisionForm::ask(this, title, icon, make);
    // self is tested first because m_decisionRunning is a member and may not be read once the
    // screen is gone. The flag is tested again, since another decision may have started while the
    // dialog was open.
    if (!self || !accepted || m_decisionRunning)
        co_return;
    setDecisionRunning(true);
    // failureOf delivers an exception as a value, null on success, so the running state is cleared
    // on both paths by policyDecisionAccepted.
    const std::exception_ptr failure = co_await Awaited::failureOf(state.approvePolicyScopedCredit(financingId));
    if (!policyDecisionAccepted(self, failure))
        co_return;
    // The pickup code is not shown to the approver: it reaches the farmer by SMS.
    closeWithNotice(QVariant(true), QStringLiteral("Credit request approved. The farmer receives the pickup OTP by SMS."),
                    int(AppSnackBar::Tone::success), 8000);
}

// Records a return of at most maximum. The form closes on confirmation, and the input is checked
// afterwards, before any service call.
QCoro::Task<> CreditRequestDetailScreen::showPolicyReturnDialog(QString requestId, Money maximum)
{
    if (m_decisionRunning)
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    // What was typed, read as the dialog closes (its fields go away with it).
    auto typed = std::make_shared<std::pair<QString, QString>>();
    const QString title = QStringLiteral("Record policy-scoped return");
    const QString icon = QStringLiteral("undo");
    const std::function<CreditDecisionForm *(ResponsiveModal *)> make = [typed, maximum](ResponsiveModal *modal) {
            auto *form = new CreditDecisionForm(QStringLiteral("creditPolicyReturn"),
                                                QStringLiteral("Return unused items to release scoped credit utilization. This "
                                                               "posts a compensating ledger entry."),
                                                QStringLiteral("Submit return"), QColor(AppTheme::Palette::amber700), modal);
            QLineEdit *amountField = form->addLineField(QStringLiteral("Return amount (max ") + formatKes(maximum, 0)
                                                            + QLatin1Char(')'),
                                                        QString(), QStringLiteral("creditPolicyReturnAmount"));
            amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            amountField->setText(CR::returnPrefill(maximum));
            QPlainTextEdit *reasonField = form->addTextArea(QStringLiteral("Return reason"), QString(),
                                                            QStringLiteral("creditPolicyReturnReason"), 3);
            QObject::connect(form, &CreditDecisionForm::confirmed, form, [form, amountField, reasonField, typed] {
                // Both values must be stored before close(true), because closing lets the waiting
                // coroutine continue and read them.
                typed->first = amountField->text().trimmed();
                typed->second = reasonField->toPlainText().trimmed();
                form->close(true);
            });
            return form;
        };
    const bool accepted = co_await CreditDecisionForm::ask(this, title, icon, make);
    if (!self || !accepted || m_decisionRunning)
        co_return;
    const QString reason = typed->second;
    const std::optional<Money> amount = Money::parse(typed->first);
    // The tests run left to right, so amount is known to be present before it is dereferenced.
    // With a maximum of 500, an entry of 500 passes and 650 ends the run without a call; so does a
    // reason shorter than 3 characters.
    if (reason.size() < 3 || !amount || !amount->isPositive() || *amount > maximum)
        co_return;
    // One key is made per confirmed return, from the request id and the current time in
    // milliseconds, and goes out with that single call.
    const QString key = AppState::policyReturnIdempotencyKey(requestId, QDateTime::currentMSecsSinceEpoch());
    setDecisionRunning(true);
    const std::exception_ptr failure = co_await Awaited::failureOf(state.returnPolicyScopedCredit(requestId, key, reason, *amount));
    if (!policyDecisionAccepted(self, failure))
        co_return;
    closeWithNotice(QVariant(true), QStringLiteral("Return of ") + formatKes(*amount, 0) + QStringLiteral(" recorded."),
                    int(AppSnackBar::Tone::success), 4000);
}

// Delegates to a registered handler, which may be absent; the user then gets a notice and nothing
// else happens. An empty result means the request is unchanged, so no rebuild follows.
QCoro::Task<> CreditRequestDetailScreen::runPickupVerification()
{
    const auto &handler = CreditReviewDialogs::handlers().pickupVerification;
    if (!handler) {
        AppSnackBar::showToned(window(), QStringLiteral("Pickup verification is not available in this build."),
                               AppSnackBar::Tone::warning);
        co_return;
    }
    QPointer<CreditRequestDetailScreen> self(this);
    const std::optional<QVariantMap> changed = co_await handler(this, m_state, m_request);
    if (!self || !changed)
        co_return;
    // The returned map replaces the held request entirely, so a handler must return the complete
    // request and not just the changed fields.
    m_request = *changed;
    rebuild();
}

// Works like runPickupVerification, but also tells the handler whether cooperative finance is
// making the offer.
QCoro::Task<> CreditRequestDetailScreen::runCounterOffer()
{
    const auto &handler = CreditReviewDialogs::handlers().counterOffer;
    if (!handler) {
        AppSnackBar::showToned(window(), QStringLiteral("Counter-offers are not available in this build."),
                               AppSnackBar::Tone::warning);
        co_return;
    }
    QPointer<CreditRequestDetailScreen> self(this);
    const bool finance = m_audience == CreditRequestReviewAudience::cooperativeFinance;
    const std::optional<QVariantMap> changed = co_await handler(this, m_state, m_request, finance);
    if (!self || !changed)
        co_return;
    m_request = *changed;
    rebuild();
    // The new request is shown at once, and the policy context is loaded after it. The id is taken
    // from the replaced m_request, so the context belongs to what is now on display.
    if (m_scope.isPolicyScoped)
        co_await loadPolicyContext(CR::requestId(m_request));
}

// Uses its own flag, separate from m_decisionRunning, so a resend does not mark a decision as
// running. A second call during the wait returns at once.
QCoro::Task<> CreditRequestDetailScreen::runResend()
{
    if (m_resendRunning)
        co_return;
    QPointer<CreditRequestDetailScreen> self(this);
    AppState &state = m_state;
    const QString id = CR::requestId(m_request);
    // The phone number is read before the wait, because m_request can be replaced meanwhile; the
    // notice then names the number held when the resend began.
    const QString phone = FV::textOr(m_request.value(QStringLiteral("farmer_phone")), QString());
    m_resendRunning = true;
    rebuild();
    const std::optional<QString> refused = co_await state.resendPickupOtp(id);
    if (!self)
        co_return;
    // Cleared for success and refusal alike, before the notice, so that the screen can offer a
    // resend again.
    m_resendRunning = false;
    rebuild();
    if (refused)
        AppSnackBar::showToned(window(), *refused, AppSnackBar::Tone::error);
    else
        AppSnackBar::showToned(window(), QStringLiteral("Pickup OTP resent to farmer (") + phone + QStringLiteral(") via SMS."),
                               AppSnackBar::Tone::success);
}

// Looks up the policy and opens its page on top of this screen. If the lookup yields nothing or
// the screen has gone, no page is pushed.
QCoro::Task<> CreditRequestDetailScreen::openSeasonPolicy(QString policyId)
{
    QPointer<CreditRequestDetailScreen> self(this);
    const std::optional<QVariantMap> policy = co_await FinancePageLinks::seasonPolicyToOpen(policyId, lcCreditDetail());
    if (!self || !policy)
        co_return;
    // The record is captured by value, so the page factory does not depend on this coroutine's
    // locals still existing when it runs.
    const SeasonPolicyRecord record = *policy;
    PageFlow::push(self, QStringLiteral("CooperativePolicyDetailScreen"), [record](QWidget *parent) -> QWidget * {
        return new CooperativePolicyDetailScreen(record, parent);
    });
}
