/*
 * Collects the optional notes, evidence references and photos for one release and writes them into
 * the HeldReleaseAttempt it shares with its opener. The texts are copied there on each change and
 * the photo paths as each upload returns, so nothing has to be gathered on closing. Cancel and
 * confirm just close the modal with false or true; the release itself is sent by the opener.
 * attachPhotos() is a coroutine that can outlast the dialog, so it works on its own handle to the
 * attempt and checks that the dialog exists before touching a widget.
 */
#include "screens/processing/held_output_release_dialog.h"

#include "l10n/user_error_text.h"
#include "platform/files/file_picker.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/held_outputs_view.h"
#include "services/processing/processing_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

QPlainTextEdit *releaseField(const QString &hint, const char *name, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    // Tab would otherwise be typed into the text and hold the keyboard focus in the field.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // Room for two lines plus 22 px around them: a line spacing of 17 gives 56 px. The height
    // stays fixed, so longer text scrolls.
    edit->setFixedHeight(2 * line + 22);
    edit->setStyleSheet(AppTheme::sheet(QStringLiteral("QPlainTextEdit { background: %slate50; border: 1.2px solid %slate200;"
                                       " border-radius: 12px; padding: 4px 6px; }"
                                       "QPlainTextEdit:focus { border: 2px solid %green500; }")));
    return edit;
}

} // namespace

// `attempt` must not be null, because updatePhotoButton() reads it during construction. The
// parameter is moved from, so the body has to use m_attempt. Both text fields start empty whatever
// the attempt holds, and the first edit overwrites its value.
HeldOutputReleaseDialog::HeldOutputReleaseDialog(AppState &state, const QVariantMap &record,
                                                 std::shared_ptr<HeldReleaseAttempt> attempt, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_record(record)
    , m_attempt(std::move(attempt))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("heldReleaseDialog"));
    setStyleSheet(QStringLiteral("#heldReleaseDialog { background: white; }"));
    auto *column = Kit::column(this, {24, 22, 24, 20}, 12);
    auto *heading = new QLabel(HeldOutputsView::dialogHeading(record), this);
    heading->setObjectName(QStringLiteral("heldReleaseHeading"));
    // The heading is built from the record, so it is shown as plain text and never read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 18px; font-weight: 700;")));
    column->addWidget(heading);
    auto *subtitle = new QLabel(HeldOutputsView::dialogSubtitle(record), this);
    subtitle->setObjectName(QStringLiteral("heldReleaseSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %teal700; font-size: 13px; font-weight: 600;")));
    column->addWidget(subtitle);
    auto *text = new QLabel(QStringLiteral("This grade output will be authorized and marked as released, becoming "
                                           "immediately available for dispatch orders."),
                            this);
    text->setWordWrap(true);
    text->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 13px;")));
    column->addWidget(text);
    m_notes = releaseField(QStringLiteral("Release notes (optional)"), "heldReleaseNotes", this);
    column->addWidget(m_notes);
    m_references = releaseField(QStringLiteral("Evidence reference(s), one per line (optional)"), "heldReleaseEvidence", this);
    column->addWidget(m_references);
    // Copied on every change, so the attempt is current at whatever moment the modal closes.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_attempt->notes = m_notes->toPlainText(); });
    connect(m_references, &QPlainTextEdit::textChanged, this,
            [this] { m_attempt->references = m_references->toPlainText(); });

    m_photos = new QPushButton(this);
    m_photos->setObjectName(QStringLiteral("heldReleasePhotos"));
    AppTheme::setRole(m_photos, AppTheme::Role::secondaryButton);
    m_photos->setIcon(AppIcon::icon(QStringLiteral("camera"), 18, AppTheme::color(AppTheme::Color::primary)));
    m_photos->setCursor(Qt::PointingHandCursor);
    connect(m_photos, &QPushButton::clicked, this, [this] { attachPhotos(); });
    column->addWidget(m_photos);
    // Gives the button its first text; it was created without one.
    updatePhotoButton();

    auto *buttons = Kit::row(nullptr, 10);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("heldReleaseCancel"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    cancel->setCursor(Qt::PointingHandCursor);
    // Both button handlers hold the modal weakly, so a click after it is gone does nothing.
    QPointer<ResponsiveModal> guard = modal;
    connect(cancel, &QPushButton::clicked, this, [guard] {
        if (guard)
            guard->closeWith(false);
    });
    buttons->addWidget(cancel);
    auto *confirm = new QPushButton(QStringLiteral("Release for dispatch"), this);
    confirm->setObjectName(QStringLiteral("heldReleaseConfirm"));
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %teal700; color: white; border: none;"
                                          " border-radius: 14px; padding: 0 18px; font-weight: 700; }"
                                          "QPushButton:hover { background: %teal800; }")));
    // Closing does not wait for an upload in progress.
    connect(confirm, &QPushButton::clicked, this, [guard] {
        if (guard)
            guard->closeWith(true);
    });
    buttons->addWidget(confirm);
    column->addLayout(buttons);
}

void HeldOutputReleaseDialog::updatePhotoButton()
{
    // Counts the photos already stored, not the ones picked.
    m_photos->setText(HeldOutputsView::photoButtonText(int(m_attempt->photoPaths.size())));
}

QCoro::Task<> HeldOutputReleaseDialog::attachPhotos()
{
    // The flag is set before the picker opens, so a second click during picking or uploading
    // returns here, without emitting photosAttached.
    if (m_uploading)
        co_return;
    QPointer<HeldOutputReleaseDialog> self(this);
    AppState &state = m_state;
    // The attempt outlives the dialog: uploads that finish after a close still count for
    // it (and are then dropped with it).
    const std::shared_ptr<HeldReleaseAttempt> attempt = m_attempt;
    // Read before the first wait, since m_record goes with the dialog.
    const QString objectId = ProcessingFigures::text(m_record.value(QStringLiteral("processed_inventory_lot_id")));
    m_uploading = true;
    // An empty list skips the loop, and the end of the method still clears the flag and emits the
    // signal.
    const QStringList picked =
        co_await FilePicker::current().pickImages(QStringLiteral("Add release photos"), PickedImages::kMaxDimension);
    std::exception_ptr failure;
    // One upload at a time keeps the paths in picking order. If the second of three files fails,
    // the first path stays, the third is not tried and the button counts one more photo than
    // before. The loop goes on when the dialog is closed, as it uses locals only.
    for (const QString &file : picked) {
        try {
            const QString stored =
                co_await state.uploadProcessingEvidence(file, HeldOutputsView::photoContentType(file), objectId);
            attempt->photoPaths.append(stored);
        } catch (...) {
            // Kept for later, so the message is shown after the check that the dialog still
            // exists.
            failure = std::current_exception();
        }
        if (failure)
            break;
    }
    if (!self)
        co_return;
    // Cleared after a failure too, so the user can pick again.
    m_uploading = false;
    updatePhotoButton();
    if (failure)
        AppSnackBar::showToned(this, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error);
    Q_EMIT photosAttached();
}
