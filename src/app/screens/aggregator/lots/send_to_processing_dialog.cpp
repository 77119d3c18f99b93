/*
 * Builds the handover form for one lot and dispatches that lot when it is submitted. The
 * constructor fills the widget pointers inherited from ProcessingHandoverForm, which then wires
 * the buttons. submit() copies the fields, obtains a signed note where a reason has no reference,
 * and issues the lot through AppState. Failures of these steps meet in one place, which logs them,
 * makes the form usable again and shows the text in the banner and a snack bar; success closes the
 * modal with true.
 */
#include "screens/aggregator/lots/send_to_processing_dialog.h"

#include "platform/backend/backend_errors.h"
#include "platform/files/file_picker.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/lots/lot_desk_rules.h"
#include "services/processing/facility_processing_floor.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

Q_DECLARE_LOGGING_CATEGORY(lcLots)

namespace {

// Replaces a failure text that contains "manager coverage requires", whichever step raised it, so
// that the user is pointed to the two fields to fill in.
const QString kHandoverCoverageBanner =
    QStringLiteral("💡 Manager coverage requires providing an Override Reason and entering a Signed Handover Note Reference "
                   "below before dispatching.");

// Makes blank input count as absent: "  " gives no value and " HN-12 " gives "HN-12". submit()
// relies on this to tell whether a reason or reference was entered.
std::optional<QString> handoverTextOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

SendToProcessingDialog::SendToProcessingDialog(AppState &state, const QVariantMap &lot, ResponsiveModal *modal)
    : ProcessingHandoverForm(modal)
    , m_state(state)
    , m_lot(lot)
{
    setObjectName(QStringLiteral("sendToProcessingDialog"));
    auto *column = Kit::column(this, {20, 18, 20, 18}, 10);
    m_close = LotForm::dialogHeader(column, QStringLiteral("handshake"), AppTheme::Palette::violet600,
                                    QStringLiteral("Dispatch to Processing"), QStringLiteral("Internal Department Handover"),
                                    QStringLiteral("handover"), this);
    m_banner = LotForm::banner("handoverBanner", this);
    column->addWidget(m_banner);

    auto *lotBox = Kit::styledFrame(this, QStringLiteral("handoverLot"), AppTheme::sheet(QStringLiteral("QFrame#handoverLot { background: %violet50; border-radius: 12px; }")));
    auto *lotColumn = Kit::column(lotBox, {14, 10, 14, 10});
    // The heading falls back from the lot code to the lot id and then to "Lot", so it is not left
    // blank.
    QString code = LotDesk::text(lot.value(QStringLiteral("lot_code")));
    if (code.isEmpty())
        code = LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id")));
    if (code.isEmpty())
        code = QStringLiteral("Lot");
    QString commodity = LotDesk::text(lot.value(QStringLiteral("commodity")));
    if (commodity.isEmpty())
        commodity = QStringLiteral("Coffee");
    lotColumn->addWidget(LotForm::text(code, "handoverLotCode", lotBox, 15, AppTheme::Css::slate900));
    lotColumn->addWidget(LotForm::text(commodity + QStringLiteral(" · Reception → Processing Stage"), "handoverLotRoute", lotBox,
                                       12, AppTheme::Css::violet700));
    column->addWidget(lotBox);

    const LotForm::HandoverFields handover = LotForm::handoverFields(column, this);
    m_notes = handover.notes;
    m_reason = handover.reason;
    m_reference = handover.reference;
    // Editing the reason or the reference takes an earlier error away; the visibility test spares
    // the call on keystrokes when no banner is up.
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] {
        if (m_banner->isVisible())
            setBanner(QString());
    });
    connect(m_reference, &QLineEdit::textChanged, this, [this] {
        if (m_banner->isVisible())
            setBanner(QString());
    });

    m_submit = LotForm::primary(QStringLiteral("Dispatch to Processing"), "handoverSubmit", this);
    m_submit->setIcon(AppIcon::icon(QStringLiteral("send"), 18, Qt::white));
    column->addWidget(m_submit);
    m_cancel = LotForm::secondary(QStringLiteral("Cancel"), "handoverCancel", this);
    column->addWidget(m_cancel);
    // Comes last because it connects m_close, m_submit and m_cancel, which have to exist by then.
    connectButtons();
}


void SendToProcessingDialog::setSubmitting(bool submitting)
{
    // The idle text has to match the label given to the button in the constructor, as it is what
    // the button returns to after a failed attempt.
    showSubmitting(submitting, QStringLiteral("Dispatch to Processing"));
}

QCoro::Task<> SendToProcessingDialog::submit()
{
    // A further call during a running submission ends here, so the lot is not issued twice.
    if (m_submitting)
        co_return;
    setSubmitting(true);
    setBanner(QString());
    // What the steps below need is copied into the coroutine before it first suspends. The inner
    // lambda uses these locals and no member, so the upload and the dispatch can finish even if
    // the dialog is deleted meanwhile.
    QPointer<SendToProcessingDialog> self(this);
    AppState &state = m_state;
    const std::optional<QString> notes = handoverTextOrNone(m_notes->toPlainText());
    const std::optional<QString> reason = handoverTextOrNone(m_reason->toPlainText());
    std::optional<QString> reference = handoverTextOrNone(m_reference->text());
    const QString lotId = LotDesk::text(m_lot.value(QStringLiteral("aggregate_lot_id")));
    const QString lotCode = LotDesk::text(m_lot.value(QStringLiteral("lot_code")));
    QVariantMap result;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // A reason without a typed reference asks for the signed note, on every attempt.
        if (reason && !reference) {
            const std::optional<QString> picked =
                co_await FilePicker::current().pickFile(QStringLiteral("Signed handover note"), {});
            // Giving up the picker is raised as an error to share the failure path below, where
            // its wording selects the coverage banner.
            if (!picked)
                throw StateError(QStringLiteral("Manager coverage requires an override reason and signed handover note reference."));
            // Only the local value is set and the field stays empty, so a retry after a failed
            // dispatch asks for a file again.
            reference = co_await state.uploadProcessorHandoverNote(*picked);
        }
        result = co_await state.issueLotToProcessing(lotId, reason, notes, reference);
    });
    if (failure) {
        // Logged before the dialog is tested, so a failure leaves a trace even when the form has
        // gone.
        qCWarning(lcLots).noquote() << QStringLiteral("❌ [issueLotToProcessing UI ERROR] Failed for lot ") + lotCode
                                               + QStringLiteral(": ") + DispatchErrorText::full(failure);
        QString banner;
        // Rethrown to sort it by type: a PostgrestException has its code, details and hint logged
        // and gives its own message, while anything else goes through DispatchErrorText and loses
        // the 11 characters of "Bad state: ".
        try {
            std::rethrow_exception(failure);
        } catch (const PostgrestException &e) {
            qCWarning(lcLots).noquote() << QStringLiteral("   message: ") + e.message();
            qCWarning(lcLots).noquote() << QStringLiteral("   code: ") + e.code;
            qCWarning(lcLots).noquote() << QStringLiteral("   details: ") + e.details;
            qCWarning(lcLots).noquote() << QStringLiteral("   hint: ") + e.hint;
            banner = e.message();
        } catch (...) {
            banner = DispatchErrorText::message(failure);
            if (banner.startsWith(QLatin1String("Bad state: ")))
                banner = banner.mid(11);
        }
        qCWarning(lcLots).noquote() << "   [issueLotToProcessing UI ERROR STACK] rethrown to the dialog";
        if (!self)
            co_return;
        if (banner.toLower().contains(QLatin1String("manager coverage requires")))
            banner = kHandoverCoverageBanner;
        // Enables the form again before the error is shown, so the user can correct the fields and
        // retry.
        self->setSubmitting(false);
        self->setBanner(banner);
        AppSnackBar::showToned(self, banner.isEmpty() ? QStringLiteral("Dispatch failed. Please check required fields.") : banner,
                               AppSnackBar::Tone::error);
        co_return;
    }
    if (!self)
        co_return;
    const bool millRelease = FacilityProcessingFloor::isMillDispatchRelease(result);
    // The window is looked up before closing, because the dialog may not survive closeWith(). The
    // QPointer then tells whether the window is still there to carry the message.
    const QPointer<QWidget> context = self->window();
    self->m_submitting = false;
    if (self->m_modal)
        self->m_modal->closeWith(true);
    if (!context)
        co_return;
    // Both outcomes are successes; the result map decides whether the lot awaits acceptance by
    // Processing or is ready for mill dispatch.
    AppSnackBar::showToned(context,
                           millRelease ? QStringLiteral("This facility does not hull dry parchment. The lot is ready for mill dispatch.")
                                       : QStringLiteral("Lot sent to Processing for acceptance."),
                           AppSnackBar::Tone::success);
}
