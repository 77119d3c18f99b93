/*
 * Builds the reinspection form of a held batch and runs its two long calls, the photo upload and
 * the resolution, as coroutines on the widget. The constructor prefills the fields from the batch;
 * resolve() reads them back through form() and sends the result to AppState. Both coroutines share
 * m_busy: each returns at once when it is set, sets it through setBusy() before its first wait,
 * and checks a QPointer to the dialog after each wait before touching a member. Stored photo
 * references gather in m_uploaded and go out with the next resolve(). run() wraps it all in a
 * modal and turns the modal's result into an optional reply.
 */
#include "screens/aggregator/home/batch_exception_resolution_dialog.h"

#include "l10n/user_error_text.h"
#include "platform/files/file_picker.h"
#include "services/app_state.h"
#include "services/custody/batch_resolution.h"
#include "services/dispatch/dispatch_evidence.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_toast.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>


namespace {

// Set once on the dialog, from where it cascades to the line and text edits inside it. The
// disabled colours are what the user sees while setBusy(true) holds.
const QString kResolutionFieldStyle = AppTheme::sheet(QStringLiteral(
    "QLineEdit, QPlainTextEdit { background: white; color: %slate900; border: 1px solid %slate300; border-radius: 8px; padding: 6px 8px;"
    " font-size: 14px; min-height: 22px; } QLineEdit:focus, QPlainTextEdit:focus { border-color: %green700; }"
    " QLineEdit:disabled, QPlainTextEdit:disabled { background: %slate100; color: %slate500; }"));

// The edit arrives as a child of the dialog; adding it to the column of `box` moves it under
// `box`, which owns it from then on.
QWidget *resolutionField(const QString &label, QWidget *edit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *col = Kit::column(box, {0, 0, 0, 0}, 4);
    col->addWidget(Kit::text(label, {12, 700, AppTheme::Palette::slate600}, box, Kit::TextLook::bare));
    col->addWidget(edit);
    return box;
}

QLineEdit *resolutionLine(const QString &name, const QString &text, bool decimal, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(36);
    // The hint picks the on-screen keyboard and filters nothing: letters can still be typed or
    // pasted, so the number is checked in resolve() through prepare().
    if (decimal)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

QPlainTextEdit *resolutionText(const QString &name, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    // Tab moves on to the next field instead of typing a tab character into the text.
    edit->setTabChangesFocus(true);
    // Two text lines plus 22 px for the frame around them: a line spacing of 17 px gives a box of
    // 56 px. Longer text scrolls inside it.
    const int line = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(2 * line + 22);
    return edit;
}

} // namespace

BatchExceptionResolutionDialog::BatchExceptionResolutionDialog(AppState &state, BatchItem batch, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_batch(std::move(batch))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("batchExceptionResolutionDialog"));
    setStyleSheet(kResolutionFieldStyle);
    // Reads m_batch, not `batch`, which was moved from in the initialiser list.
    const BatchResolutionForm initial = BatchResolution::initialForm(m_batch);

    // The modal heads the dialog and scrolls this column; the status line and the buttons
    // stay in view under it.
    auto *col = Kit::column(this, {20, 4, 20, 20}, 10);
    col->addWidget(Kit::text(QStringLiteral("A facility manager must record a fresh inspection, a written reason, and at least one "
                                            "evidence reference."),
                             {13, 400, AppTheme::Palette::slate600}, this, Kit::TextLook::bare));
    m_grade = resolutionLine(QStringLiteral("resolutionGrade"), initial.grade, false, this);
    m_variety = resolutionLine(QStringLiteral("resolutionVariety"), initial.variety, false, this);
    m_moisture = resolutionLine(QStringLiteral("resolutionMoisture"), initial.moisture, true, this);
    m_foreignMatter = resolutionLine(QStringLiteral("resolutionForeignMatter"), initial.foreignMatter, true, this);
    m_gross = resolutionLine(QStringLiteral("resolutionGross"), initial.grossWeight, true, this);
    m_tare = resolutionLine(QStringLiteral("resolutionTare"), initial.tareWeight, true, this);
    // Reason and evidence start empty, unlike the readings above, which take their text from
    // `initial`.
    m_reason = resolutionText(QStringLiteral("resolutionReason"), this);
    m_evidence = resolutionText(QStringLiteral("resolutionEvidence"), this);
    col->addWidget(resolutionField(QStringLiteral("Reinspection grade"), m_grade, this));
    col->addWidget(resolutionField(QStringLiteral("Crop variety"), m_variety, this));
    auto *readings = Kit::row(nullptr, 10);
    readings->addWidget(resolutionField(QStringLiteral("Moisture %"), m_moisture, this));
    readings->addWidget(resolutionField(QStringLiteral("Foreign matter %"), m_foreignMatter, this));
    col->addLayout(readings);
    auto *weights = Kit::row(nullptr, 10);
    weights->addWidget(resolutionField(QStringLiteral("Gross weight (kg)"), m_gross, this));
    weights->addWidget(resolutionField(QStringLiteral("Tare (kg)"), m_tare, this));
    col->addLayout(weights);
    col->addWidget(resolutionField(QStringLiteral("Resolution reason"), m_reason, this));
    col->addWidget(resolutionField(QStringLiteral("Evidence reference(s), one per line"), m_evidence, this));
    m_upload = Kit::smallButton(QStringLiteral("Upload evidence photo"), Kit::SmallButton::outlined, this);
    m_upload->setObjectName(QStringLiteral("resolutionUpload"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The dialog may therefore be gone when it resumes, which is why the coroutine guards
    // itself.
    connect(m_upload, &QPushButton::clicked, this, [this] { uploadEvidence(); });
    col->addWidget(m_upload, 0, Qt::AlignLeft);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("resolutionFooter"));
    auto *footerColumn = Kit::column(footer, {0, 0, 0, 0}, 8);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = Kit::smallButton(QStringLiteral("Cancel"), Kit::SmallButton::outlined, footer);
    m_cancel->setObjectName(QStringLiteral("resolutionCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &BatchExceptionResolutionDialog::reject);
    actions->addWidget(m_cancel);
    m_resolve = Kit::smallButton(QStringLiteral("Resolve"), Kit::SmallButton::filled, footer);
    m_resolve->setObjectName(QStringLiteral("resolutionResolve"));
    connect(m_resolve, &QPushButton::clicked, this, [this] { resolve(); });
    actions->addWidget(m_resolve);
    footerColumn->addLayout(actions);
    col->addWidget(footer);
    ResponsiveModal::markActions(footer);
}

void BatchExceptionResolutionDialog::reject()
{
    if (!m_busy && m_modal)
        m_modal->dismiss();
}

// Hands over the text as it stands in the fields; reading the numbers is left to prepare(). Typed
// references and uploaded ones travel in separate members.
BatchResolutionForm BatchExceptionResolutionDialog::form() const
{
    BatchResolutionForm f;
    f.batchId = m_batch.batchId;
    f.grade = m_grade->text();
    f.variety = m_variety->text();
    f.moisture = m_moisture->text();
    f.foreignMatter = m_foreignMatter->text();
    f.grossWeight = m_gross->text();
    f.tareWeight = m_tare->text();
    f.reason = m_reason->toPlainText();
    f.evidenceText = m_evidence->toPlainText();
    f.uploadedEvidence = m_uploaded;
    return f;
}

// The flag stops a second call, the modal's lock stops closing, and the disabled widgets show it.
// A new input or button belongs in this list too, or it stays usable during a call. The modal is
// held by a QPointer and may already be gone.
void BatchExceptionResolutionDialog::setBusy(bool busy)
{
    m_busy = busy;
    if (m_modal)
        m_modal->setLocked(busy);
    for (QWidget *w : std::initializer_list<QWidget *>{m_grade, m_variety, m_moisture, m_foreignMatter, m_gross, m_tare, m_reason,
                                                       m_evidence, m_upload, m_cancel, m_resolve})
        w->setEnabled(!busy);
}

QCoro::Task<> BatchExceptionResolutionDialog::uploadEvidence()
{
    if (m_busy)
        co_return;
    // Destroying the dialog does not stop this coroutine, so after every wait `self` tells whether
    // `this` may still be used.
    QPointer<BatchExceptionResolutionDialog> self(this);
    AppState *state = &m_state;
    const QString batchId = m_batch.batchId.trimmed();
    setBusy(true);
    const QStringList picked = co_await FilePicker::current().pickImages(QStringLiteral("Evidence photos"), PickedImages::kMaxDimension);
    if (!self)
        co_return;
    QStringList types;
    for (const QString &path : picked)
        types.append(BatchResolution::evidenceContentType(path));
    std::exception_ptr failure;
    // One photo at a time, stopping at the first failure. With three picks and a failure on the
    // second, the first reference stays in m_uploaded, the third is never sent and the error toast
    // follows.
    for (qsizetype i = 0; i < picked.size() && !failure; ++i) {
        const QString path = picked.at(i);
        const QString type = types.at(i);
        QString stored;
        failure = co_await Awaited::failureOf(
            state->uploadTraceEvidence(path, type, batchId, QStringLiteral("harvest_batch")), stored);
        if (!self)
            co_return;
        if (!failure)
            self->m_uploaded.append(stored);
    }
    // Unlocked before the toast in both outcomes, so the user can try again at once.
    setBusy(false);
    if (failure) {
        AppToast::error(this, UserErrorText::actionMessage(failure, QStringLiteral("BatchExceptionResolution upload")));
        co_return;
    }
    // Nothing picked gives no toast. The count is the total so far, not this round's: two earlier
    // photos and one new one are told as three.
    if (!picked.isEmpty())
        AppToast::success(this, BatchResolution::uploadedText(m_uploaded.size()));
}

QCoro::Task<> BatchExceptionResolutionDialog::resolve()
{
    if (m_busy)
        co_return;
    // A number that does not read or no evidence at all: nothing is sent, the dialog stays.
    const std::optional<BatchExceptionResolution> prepared = BatchResolution::prepare(form());
    if (!prepared)
        co_return;
    const BatchExceptionResolution request = *prepared;
    QPointer<BatchExceptionResolutionDialog> self(this);
    AppState *state = &m_state;
    setBusy(true);
    QVariantMap reply;
    // The lambda is a coroutine that reaches `reply`, `request` and `state` by reference. They
    // live in this suspended frame, and the closure itself lasts until the end of the co_await
    // expression, so all of them outlive the call.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        reply = co_await state->resolveBatchException(request);
    });
    // With the dialog gone the reply is dropped: no signal, no toast.
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        // The guard's or the backend's own sentence, never an exception's prefix or a code.
        AppToast::error(this, UserErrorText::actionMessage(failure, QStringLiteral("BatchExceptionResolution")));
        co_return;
    }
    // Listeners get the reply before the modal closes. The modal is tested afterwards, right
    // before its use, and closeWith() carries the same row to run().
    Q_EMIT resolved(reply);
    if (m_modal)
        m_modal->closeWith(reply);
}

// The dialog keeps a reference to `state`, which must therefore outlive it.
QCoro::Task<std::optional<QVariantMap>> BatchExceptionResolutionDialog::run(QWidget *context, AppState &state, BatchItem batch)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Resolve held batch"),
                                                                       QStringLiteral("fact_check"), 560);
    // A press beside the card does not throw away a typed inspection; the close button and
    // "Cancel" do.
    options.isDismissible = false;
    AppState *app = &state;
    // The builder holds its own copy of the batch and a pointer to the state, so it does not
    // depend on the parameters of this function.
    const ResponsiveModal::BodyBuilder body = [app, batch](ResponsiveModal *modal) -> QWidget * {
        return new BatchExceptionResolutionDialog(*app, batch, modal);
    };
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // A map is a recorded resolution; no result, or one of another type, counts as cancelled.
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return result->toMap();
}
