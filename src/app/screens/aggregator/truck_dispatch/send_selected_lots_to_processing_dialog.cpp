/*
 * Builds the hand-over form for the chosen lots and runs its submission as a coroutine. The
 * constructor lays out the summary, the input fields and the buttons, while the static helpers
 * turn the lot maps into text. An attempt in submit() copies the inputs, settles the note
 * reference, then issues the pending lots in turn, recording each reply in m_progress. That record
 * outlives a failed attempt, so the next press of the button carries on from it. show() wraps the
 * form in a modal and turns its closing value into a bool.
 */
#include "screens/aggregator/truck_dispatch/send_selected_lots_to_processing_dialog.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "platform/files/file_picker.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_records.h"
#include "services/dispatch/handover_error_text.h"
#include "theme/palette.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

// Blank input becomes nullopt, so submit() can test a field simply by whether it has a value: "
// HN-12 " gives "HN-12", while a few spaces give nothing.
std::optional<QString> handoverInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QString SendSelectedLotsToProcessingDialog::title(int lotCount)
{
    if (lotCount == 1)
        return QStringLiteral("Dispatch to Processing");
    return QStringLiteral("Dispatch ") + QString::number(lotCount) + QStringLiteral(" Lots to Processing");
}

QString SendSelectedLotsToProcessingDialog::summaryCodes(const QList<QVariantMap> &lots)
{
    QStringList codes;
    for (qsizetype i = 0; i < lots.size() && i < 3; ++i) {
        const QString code = DispatchFields::text(lots[i], QStringLiteral("lot_code"));
        codes.append(DispatchFields::present(lots[i], QStringLiteral("lot_code")) ? code : QStringLiteral("Lot"));
    }
    QString text = codes.join(QStringLiteral(", "));
    // Five lots with codes A to E read "A, B, C +2 more"; exactly three get no suffix, and an
    // empty list gives an empty string.
    if (lots.size() > 3)
        text += QStringLiteral(" +") + QString::number(lots.size() - 3) + QStringLiteral(" more");
    return text;
}

QString SendSelectedLotsToProcessingDialog::summaryTotals(const QList<QVariantMap> &lots)
{
    double kg = 0;
    qint64 bags = 0;
    for (const QVariantMap &lot : lots) {
        kg += DispatchFields::real(lot, QStringLiteral("available_weight_kg"));
        bags += DispatchFields::whole(lot, QStringLiteral("available_bags"));
    }
    // Weight is rounded once, on the sum: 60.5 and 40 kg show as "100.5 kg". An empty list still
    // yields a line, starting with "0.0 kg".
    return QString::number(kg, 'f', 1) + QStringLiteral(" kg (") + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), qint64(bags), L10n::Noun::bag)
           + QStringLiteral(") · Reception → Processing");
}

// m_lots copies the list before m_progress moves from it. Members are initialised in the order the
// class declares them, so m_lots must stay declared ahead of m_progress or it would copy a list
// already moved from.
SendSelectedLotsToProcessingDialog::SendSelectedLotsToProcessingDialog(AppState &state, QList<QVariantMap> lots,
                                                                       ResponsiveModal *modal)
    : ProcessingHandoverForm(modal)
    , m_state(state)
    , m_lots(lots)
    , m_progress(std::move(lots))
{
    setObjectName(QStringLiteral("sendSelectedLotsDialog"));
    auto *content = new QWidget;
    auto *column = Kit::column(content, {20, 18, 20, 18}, 10);
    const QString heading = title(static_cast<int>(m_lots.size()));
    auto *header = Kit::row(nullptr, 12);
    header->addWidget(AppIcon::label(QStringLiteral("handshake"), 28, QColor(AppTheme::Palette::violet600), content), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout();
    titles->addWidget(LotForm::text(heading, "handoverTitle", content, 18, AppTheme::Css::slate900));
    titles->addWidget(LotForm::text(QStringLiteral("Internal Department Handover"), "handoverSubtitle", content, 12, AppTheme::Css::slate500));
    header->addLayout(titles, 1);
    m_close = LotForm::iconButton(QStringLiteral("close"), QStringLiteral("Close"), "handoverClose", content);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    m_banner = LotForm::banner("handoverBanner", content);
    column->addWidget(m_banner);

    auto *summary = Kit::styledFrame(content, QStringLiteral("handoverLots"), AppTheme::sheet(QStringLiteral("QFrame#handoverLots { background: %violet50; border-radius: 12px; }")));
    auto *summaryColumn = Kit::column(summary, {14, 10, 14, 10});
    QLabel *codes = LotForm::text(summaryCodes(m_lots), "handoverLotCodes", summary, 15, AppTheme::Css::slate900);
    codes->setWordWrap(true);
    // Caps the wrapped codes at two lines plus 4 px, so long codes cannot push the form down: a
    // line spacing of 18 gives 40 px.
    codes->setMaximumHeight(2 * codes->fontMetrics().lineSpacing() + 4);
    summaryColumn->addWidget(codes);
    summaryColumn->addWidget(LotForm::text(summaryTotals(m_lots), "handoverLotTotals", summary, 12, AppTheme::Css::violet700));
    column->addWidget(summary);

    const LotForm::HandoverFields handover = LotForm::handoverFields(column, content);
    m_notes = handover.notes;
    m_reason = handover.reason;
    m_reference = handover.reference;
    // Editing the reason or the reference withdraws the last message, as it may no longer apply.
    // Notes are not connected, so typing there leaves the banner up.
    const auto clearBanner = [this] {
        if (m_banner->isVisible())
            setBanner(QString());
    };
    connect(m_reason, &QPlainTextEdit::textChanged, this, clearBanner);
    connect(m_reference, &QLineEdit::textChanged, this, clearBanner);

    m_submit = LotForm::primary(heading, "handoverSubmit", content);
    m_submit->setIcon(AppIcon::icon(QStringLiteral("send"), 18, Qt::white));
    column->addWidget(m_submit);
    m_cancel = LotForm::secondary(QStringLiteral("Cancel"), "handoverCancel", content);
    column->addWidget(m_cancel);
    // The base form's connectButtons() is given no buttons, so it comes after m_close, m_submit
    // and m_cancel are set.
    connectButtons();

    auto *outer = Kit::column(this, {0, 0, 0, 0});
    outer->addWidget(LotForm::scrolling(content, this));
}


void SendSelectedLotsToProcessingDialog::setSubmitting(bool submitting)
{
    if (m_modal)
        m_modal->setLocked(submitting);
    // Passes the same title the constructor put on the submit button, worked out again from the
    // full selection and not from the lots still pending.
    showSubmitting(submitting, title(static_cast<int>(m_lots.size())));
    LotForm::setWorking(m_submit, submitting);
}

QCoro::Task<> SendSelectedLotsToProcessingDialog::submit()
{
    // Each await below hands control back to the event loop, so a second press can arrive in the
    // middle of an attempt; it ends here.
    if (m_submitting)
        co_return;
    // Nothing that could be sent: refused before any call, never reported as a success.
    if (const std::optional<QString> refusal = m_progress.emptyRefusal()) {
        setBanner(*refusal);
        AppSnackBar::showToned(this, *refusal, AppSnackBar::Tone::warning);
        co_return;
    }
    setSubmitting(true);
    setBanner(QString());
    // The dialog may be destroyed during an await. What the calls need is therefore held in
    // locals, and members are touched after an await only once self has been checked.
    QPointer<SendSelectedLotsToProcessingDialog> self(this);
    AppState &state = m_state;
    const std::optional<QString> notes = handoverInput(m_notes->toPlainText());
    const std::optional<QString> reason = handoverInput(m_reason->toPlainText());
    std::optional<QString> reference = handoverInput(m_reference->text());
    // A separate list, so recording a lot in m_progress does not disturb the loop that walks it.
    const QStringList pending = m_progress.pending();
    int issuedNow = 0;
    std::exception_ptr failure;
    try {
        // A file is asked for only when a reason stands without a typed reference. A typed
        // reference wins even over a note uploaded earlier, and without a reason the reference
        // goes out as it is, present or not.
        if (reason && !reference) {
            if (m_uploadedNotePath) {
                reference = m_uploadedNotePath;
            } else {
                const std::optional<QString> picked =
                    co_await FilePicker::current().pickFile(QStringLiteral("Signed handover note"), {});
                // Cancelling the picker takes the same route as a failed call: no lot has been
                // issued yet, so only the error is shown.
                if (!picked)
                    throw StateError(QStringLiteral("Manager coverage requires an override reason and signed handover note reference."));
                const QString path = co_await state.uploadProcessorHandoverNote(*picked);
                if (self)
                    self->m_uploadedNotePath = path;
                reference = path;
            }
        }
        for (const QString &lotId : pending) {
            const QVariantMap reply = co_await state.issueLotToProcessing(lotId, reason, notes, reference);
            if (!self)
                co_return;
            // Recorded before the next call starts, so a refusal of the second of three lots
            // cannot lose the first.
            m_progress.recordIssued(lotId, DispatchFields::text(reply, QStringLiteral("status")));
            ++issuedNow;
        }
    } catch (...) {
        // Kept for later, so that success and failure both pass the self check and the lotsIssued
        // signal first.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Comes before the failure branch because a partly finished attempt also changes the cargo. It
    // counts this attempt only, so a retry that issues nothing stays silent.
    if (issuedNow > 0)
        Q_EMIT lotsIssued();
    if (failure) {
        QString text = HandoverErrorText::shown(failure,
                                                QStringLiteral("❌ [issueLotToProcessing UI ERROR from CoopDispatchScreen]: "));
        const QString partial = m_progress.partialNote();
        setSubmitting(false);
        // The banner adds the note on lots already gone beneath the reason; the snack bar shows
        // the reason alone.
        setBanner(partial.isEmpty() ? text : text + QLatin1Char('\n') + partial);
        AppSnackBar::showToned(this, text.isEmpty() ? QStringLiteral("Dispatch failed. Please check required fields.") : text,
                               AppSnackBar::Tone::error);
        co_return;
    }
    // The window and the message are fetched before closing, since this dialog may not survive it.
    // The success message is shown on the window for the same reason.
    const QPointer<QWidget> context = window();
    const QString done = m_progress.successMessage();
    m_submitting = false;
    if (m_modal) {
        m_modal->setLocked(false);
        m_modal->closeWith(true);
    }
    if (context)
        AppSnackBar::showToned(context, done, AppSnackBar::Tone::success);
}

QCoro::Task<bool> SendSelectedLotsToProcessingDialog::show(QWidget *context, AppState &state, QList<QVariantMap> lots,
                                                            std::function<void()> onIssued)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 480;
    options.isDismissible = false;
    options.expandBody = false;
    auto body = [&state, lots, onIssued](ResponsiveModal *modal) -> QWidget * {
        auto *dialog = new SendSelectedLotsToProcessingDialog(state, lots, modal);
        // An empty std::function would throw when called, so it is not connected. Using the dialog
        // as context ends the connection along with it.
        if (onIssued)
            QObject::connect(dialog, &SendSelectedLotsToProcessingDialog::lotsIssued, dialog, onIssued);
        return dialog;
    };
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // Closing without a value counts as false, even if some lots went in an earlier attempt;
    // callers learn of those through onIssued.
    co_return result && result->toBool();
}
