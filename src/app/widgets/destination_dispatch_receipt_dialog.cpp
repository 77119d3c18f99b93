/*
 * Collects what the operator found when a dispatch arrived and sends it through
 * AppState::receiveDispatchAtDestination. The show function builds the form inside a responsive
 * modal and waits for it to close: the form's recorded signal closes the modal with a bool, its
 * cancelled signal dismisses it. Photos are uploaded before confirming, and their stored
 * references gather in m_uploaded, which confirm() passes on together with the typed references.
 * Both coroutines share m_busy, so one runs at a time, and both check a QPointer after waiting,
 * since the form may be destroyed while they are suspended.
 */
#include "widgets/destination_dispatch_receipt_dialog.h"

#include "l10n/user_error_text.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/dispatch_evidence.h"
#include "theme/app_theme.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_document_actions.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtGui/QDoubleValidator>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace {

// Plain text format matters because the waybill line comes from dispatch data: with Qt's automatic
// format, a value that looks like markup would be rendered instead of shown as written.
QLabel *receiptLabel(const QString &text, const char *name, QWidget *parent, bool bold = true)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #1E293B; background: transparent;"));
    return label;
}

// Tab moves on to the next field here instead of typing a tab character, so the form can be filled
// in from the keyboard.
QPlainTextEdit *twoLineEdit(const char *name, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // With a line spacing of 16 pixels the field is 16 * 2 + 40 = 72 pixels high; longer text
    // scrolls inside it.
    edit->setFixedHeight(line * 2 + 40); // two lines inside the field's padding
    return edit;
}

// The dispatch id is preferred and the waybill number stands in only when the id is not present,
// so a dispatch with the id "D-7" reads "Waybill D-7" whatever its waybill number is.
QString receiptWaybillLine(const QVariantMap &dispatch)
{
    QString reference = DispatchFields::text(dispatch, QStringLiteral("dispatch_id"));
    if (!DispatchFields::present(dispatch, QStringLiteral("dispatch_id")))
        reference = DispatchFields::text(dispatch, QStringLiteral("waybill_number"));
    return QStringLiteral("Waybill ") + reference;
}

} // namespace

DestinationDispatchReceiptForm::DestinationDispatchReceiptForm(AppState &state, QVariantMap dispatch, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_dispatch(std::move(dispatch))
{
    setObjectName(QStringLiteral("destinationReceiptForm"));
    auto *outer = Kit::column(this, {24, 0, 24, 20}, 12);

    m_scroll = new QScrollArea(this);
    QScrollArea *scroll = m_scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("receiptContent"));
    content->setAutoFillBackground(false);
    // The selector names this one widget, so the transparent background does not spread to the
    // input fields inside it.
    content->setStyleSheet(QStringLiteral("QWidget#receiptContent { background: transparent; }"));
    auto *column = Kit::column(content, {0, 0, 0, 0}, 6);

    QLabel *waybill = receiptLabel(receiptWaybillLine(m_dispatch), "receiptWaybill", content);
    waybill->setStyleSheet(QStringLiteral("color: #15803D; background: transparent;"));
    column->addWidget(waybill);
    column->addSpacing(6);

    column->addWidget(receiptLabel(QStringLiteral("Received weight (kg)"), "receiptWeightLabel", content));
    // Starts with the weight derived from the dispatch, which the operator may overwrite. The
    // input hint below only suggests a keyboard layout and rejects nothing; confirm() decides
    // whether the text is a usable weight.
    m_weight = new QLineEdit(DispatchEvidence::initialWeightText(m_dispatch), content);
    m_weight->setObjectName(QStringLiteral("receiptWeight"));
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_weight->setMinimumHeight(42);
    column->addWidget(m_weight);

    column->addWidget(receiptLabel(QStringLiteral("Seal condition"), "receiptSealLabel", content));
    m_seal = new QComboBox(content);
    m_seal->setObjectName(QStringLiteral("receiptSeal"));
    // The second argument is the value confirm() sends, so a label can be reworded without
    // changing what is recorded. The first item added becomes the current one, which makes
    // "intact" the answer unless the operator changes it.
    m_seal->addItem(QStringLiteral("Intact"), QStringLiteral("intact"));
    m_seal->addItem(QStringLiteral("Broken"), QStringLiteral("broken"));
    m_seal->addItem(QStringLiteral("Missing"), QStringLiteral("missing"));
    m_seal->setMinimumHeight(40);
    column->addWidget(m_seal);

    column->addWidget(receiptLabel(QStringLiteral("Variance / receipt notes"), "receiptNotesLabel", content));
    m_notes = twoLineEdit("receiptNotes", content);
    column->addWidget(m_notes);

    column->addWidget(receiptLabel(QStringLiteral("Evidence reference(s), one per line when disputed"),
                                   "receiptReferencesLabel", content));
    m_references = twoLineEdit("receiptReferences", content);
    column->addWidget(m_references);

    column->addSpacing(4);
    m_photo = new QPushButton(content);
    m_photo->setObjectName(QStringLiteral("receiptPhotoButton"));
    m_photo->setIcon(ShellIcon::icon(QStringLiteral("photo_camera"), 18, QColor(0x15, 0x80, 0x3D)));
    AppTheme::setRole(m_photo, AppTheme::Role::secondaryButton);
    m_photo->setCursor(Qt::PointingHandCursor);
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
    // handle, so the click handler returns while the upload is still waiting.
    connect(m_photo, &QPushButton::clicked, this, [this] { uploadPhotos(); });
    column->addWidget(m_photo);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("receiptCancel"));
    AppTheme::setRole(m_cancel, AppTheme::Role::textButton);
    // Cancel is not among the widgets setBusy() disables, so the form can be closed while a call
    // is running. The coroutines must therefore expect the form to be gone when they resume.
    connect(m_cancel, &QPushButton::clicked, this, &DestinationDispatchReceiptForm::cancelled);
    m_confirm = new QPushButton(QStringLiteral("Confirm"), this);
    m_confirm->setObjectName(QStringLiteral("receiptConfirm"));
    AppTheme::setRole(m_confirm, AppTheme::Role::primaryButton);
    m_confirm->setMinimumWidth(140);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    outer->addLayout(actions);
    // The photo button was created without a caption; this gives it its first one.
    renderPhotoButton();
}

QSize DestinationDispatchReceiptForm::sizeHint() const
{
    // As tall as the whole form, so the dialog needs no scrolling when the window allows.
    QSize hint = QWidget::sizeHint();
    // Swaps the scroll area's own height hint, which Qt caps, for the full height of its content
    // plus 8 pixels. With a form hint of 400, a scroll area hint of 192 and content of 500, the
    // result is 400 - 192 + 500 + 8 = 716.
    if (QWidget *content = m_scroll->widget())
        hint.setHeight(hint.height() - m_scroll->sizeHint().height()
                       + qMax(content->sizeHint().height(), content->minimumSizeHint().height()) + 8);
    return {qMax(480, hint.width()), hint.height()};
}

// The count covers every photo stored since the form opened, not just the latest batch.
void DestinationDispatchReceiptForm::renderPhotoButton()
{
    if (m_uploaded.isEmpty())
        m_photo->setText(QStringLiteral("Upload receipt evidence photo"));
    else
        m_photo->setText(QString::number(m_uploaded.size()) + QStringLiteral(" evidence photo(s) uploaded"));
}

// The flag stops direct calls to confirm() and uploadPhotos(), while the disabled widgets stop
// clicks and edits. The casts give the braced list a single element type, which the loop needs.
void DestinationDispatchReceiptForm::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *input : {static_cast<QWidget *>(m_weight), static_cast<QWidget *>(m_seal),
                           static_cast<QWidget *>(m_notes), static_cast<QWidget *>(m_references),
                           static_cast<QWidget *>(m_photo), static_cast<QWidget *>(m_confirm)})
        input->setEnabled(!busy);
}

// Reads all inputs before the first suspension and keeps them in locals, so the request does not
// depend on the widgets once it is under way. An early return leaves the form untouched.
QCoro::Task<> DestinationDispatchReceiptForm::confirm()
{
    if (m_busy)
        co_return;
    const std::optional<double> weight = DispatchEvidence::receivedWeight(m_weight->text());
    if (!weight)
        co_return; // an unusable weight is ignored: the dialog stays as it is
    const QStringList evidence = DispatchEvidence::evidenceList(m_references->toPlainText(), m_uploaded);
    const QString dispatchId = DispatchFields::text(m_dispatch, QStringLiteral("dispatch_id"));
    const QString seal = m_seal->currentData().toString();
    const QString notes = m_notes->toPlainText();
    const double received = *weight;
    QPointer<DestinationDispatchReceiptForm> self(this);
    AppState &state = m_state;
    setBusy(true);
    QVariantMap reply;
    // The failure comes back as a value and the result lands in reply, so the steps after the wait
    // are the same for both outcomes until the failure is tested.
    std::exception_ptr failure =
        co_await Awaited::failureOf(state.receiveDispatchAtDestination(dispatchId, received, seal, notes, evidence), reply);
    // Past this point members are used again, so the check must come before setBusy().
    if (!self)
        co_return;
    setBusy(false);
    // The inputs keep their contents after a failure, so the operator can press Confirm again
    // without retyping.
    if (failure) {
        AppSnackBar::showToned(this, UserErrorText::ownWordsOrClassified(failure, QStringLiteral("Destination receipt")),
                               AppSnackBar::Tone::error);
        co_return;
    }
    // Emitted last because the connected handler closes the modal that holds this form.
    Q_EMIT recorded(DispatchEvidence::isDisputed(reply));
}

// Picks images and uploads them one after another, adding each stored reference to m_uploaded. The
// form stays busy from before the picker opens until the last upload ends, so neither a second
// pick nor a confirmation can start in between.
QCoro::Task<> DestinationDispatchReceiptForm::uploadPhotos()
{
    if (m_busy)
        co_return;
    DispatchDocumentActions &actions = DispatchDocumentActions::current();
    // Two things are needed: a picker on this device and an upload function in the app state. If
    // either is absent, the user gets a warning and nothing is disabled.
    if (!actions.canPickImages() || !m_state.dispatchNeighbours.uploadTraceEvidence) {
        AppSnackBar::showToned(this, DispatchDocumentActions::photosUnavailableText(), AppSnackBar::Tone::warning);
        co_return;
    }
    QPointer<DestinationDispatchReceiptForm> self(this);
    // A copy of the callable, held by the coroutine, so the loop can go on calling it without
    // reading m_state after a suspension.
    const auto upload = m_state.dispatchNeighbours.uploadTraceEvidence;
    const QString dispatchId = DispatchFields::text(m_dispatch, QStringLiteral("dispatch_id"));
    const QString objectType = QStringLiteral("dispatch");
    setBusy(true);
    // A picture the picker cannot prepare fails the pick: the button comes back with the
    // reason instead of staying disabled.
    QStringList picked;
    std::exception_ptr failure;
    try {
        picked = co_await actions.pickImages(this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setBusy(false);
        AppSnackBar::showToned(this, DispatchErrorText::message(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // Nothing was picked, which is not an error: the form is enabled again without a message.
    if (picked.isEmpty()) {
        setBusy(false);
        co_return;
    }
    // The first failure ends the batch, but what was stored before it stays. If the second of
    // three pictures fails, the first remains as evidence and the third is not tried.
    for (const QString &path : picked) {
        try {
            const QString contentType = DispatchEvidence::photoContentType(path);
            const QString stored = co_await upload(path, contentType, dispatchId, objectType);
            if (!self)
                co_return;
            m_uploaded.append(stored);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || !self)
            break;
    }
    if (!self)
        co_return;
    setBusy(false);
    // Runs before the failure is reported, so the caption also counts the pictures stored ahead of
    // a failed one.
    renderPhotoButton();
    if (failure) {
        AppSnackBar::showToned(this, UserErrorText::ownWordsOrClassified(failure, QStringLiteral("Evidence upload")),
                               AppSnackBar::Tone::error);
        co_return;
    }
    // Gives the running total: one new photo after two earlier ones reports 3.
    AppSnackBar::showToned(this, QString::number(m_uploaded.size()) + QStringLiteral(" evidence file(s) uploaded."),
                           AppSnackBar::Tone::success);
}

QCoro::Task<std::optional<bool>> showDestinationDispatchReceiptDialog(QWidget *context, QVariantMap dispatch,
                                                                      AppState &state)
{
    // The body builder captures this pointer, so the app state must outlive the dialog; the
    // dispatch map is captured by value instead.
    AppState *statePointer = &state;
    const ResponsiveModal::BodyBuilder body = [statePointer, dispatch](ResponsiveModal *modal) {
        auto *form = new DestinationDispatchReceiptForm(*statePointer, dispatch, modal);
        // The modal is the context object of both connections, so they end with it and the lambdas
        // cannot run on a deleted modal.
        QObject::connect(form, &DestinationDispatchReceiptForm::recorded, modal,
                         [modal](bool disputed) { modal->closeWith(QVariant(disputed)); });
        QObject::connect(form, &DestinationDispatchReceiptForm::cancelled, modal, [modal] { modal->dismiss(); });
        return static_cast<QWidget *>(form);
    };
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Confirm destination receipt"),
                                                                       QStringLiteral("local_shipping"), 560);
    // A click beside the dialog must not throw away a typed weight, notes or uploaded photos.
    options.isDismissible = false;
    const std::optional<QVariant> value = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // Tests the type and not the truth of the value, because false is a real answer: recorded, but
    // not as disputed. A dismissed modal gives no value, and both cases without a bool become
    // none.
    if (!value || value->metaType().id() != QMetaType::Bool)
        co_return std::nullopt;
    co_return value->toBool();
}
