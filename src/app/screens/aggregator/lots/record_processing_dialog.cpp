/*
 * Builds the form for a lot's process type, weights, notes and photos, and runs its two actions as
 * coroutines. One uploads the picked images in turn under the lot's id and keeps the returned
 * paths in m_photos, which also decides the photo button's text. The other checks the three
 * weights and then calls AppState. The dialog can be deleted while either is suspended, so both
 * hold a QPointer to it and test that before touching a member again.
 */
#include "screens/aggregator/lots/record_processing_dialog.h"

#include "platform/files/file_picker.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/intake/intake_numbers.h"
#include "services/lots/lot_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// "image/" and what follows the last dot of the file's name (the whole name without one).
QString processPhotoContentType(const QString &path)
{
    // Reducing the path to the file name first keeps a dot in a folder from counting: "/a.b/photo"
    // gives "image/photo", and "/a.b/photo.png" gives "image/png".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("image/") + (dot < 0 ? name : name.mid(dot + 1));
}

QString processErrorText(const std::exception_ptr &error)
{
    QString text = DispatchErrorText::message(error);
    // The prefix is 11 characters long, so "Bad state: Lot is closed" is shown as "Lot is closed".
    if (text.startsWith(QLatin1String("Bad state: ")))
        text = text.mid(11);
    return text;
}

} // namespace

// The modal is both the Qt parent and what "Cancel" dismisses. The state is kept by reference and
// has to outlive the dialog, while the lot is the dialog's own copy.
RecordProcessingDialog::RecordProcessingDialog(AppState &state, const QVariantMap &lot, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_lot(lot)
    , m_modal(modal)
{
    setObjectName(QStringLiteral("recordProcessingDialog"));
    auto *column = Kit::column(this, {24, 4, 24, 20}, 10);
    column->addWidget(LotForm::caption(QStringLiteral("Process type"), this));
    m_processType = new QComboBox(this);
    m_processType->setObjectName(QStringLiteral("recordProcessingType"));
    m_processType->setMinimumHeight(42);
    for (const char *type : {"cleaning", "grading", "sorting", "drying", "packing", "other"})
        m_processType->addItem(QLatin1String(type), QLatin1String(type));
    m_processType->setCurrentIndex(0);
    column->addWidget(m_processType);
    const auto number = [this, column](const QString &caption, const char *name) {
        column->addWidget(LotForm::caption(caption, this));
        QLineEdit *edit = LotForm::line(QString(), name, this);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(edit);
        return edit;
    };
    m_input = number(QStringLiteral("Input weight (kg)"), "recordProcessingInput");
    m_output = number(QStringLiteral("Output weight (kg)"), "recordProcessingOutput");
    m_loss = number(QStringLiteral("Recorded loss (kg)"), "recordProcessingLoss");
    // Loss may be zero, unlike the two weights, so it starts with a value that recordYield()
    // accepts.
    m_loss->setText(QStringLiteral("0"));
    column->addWidget(LotForm::caption(QStringLiteral("Process notes (optional)"), this));
    m_notes = LotForm::lines(QString(), "recordProcessingNotes", 2, this);
    column->addWidget(m_notes);
    m_photoButton = LotForm::secondary(QString(), "recordProcessingPhotos", this);
    m_photoButton->setIcon(AppIcon::icon(QStringLiteral("camera"), 18, QColor(AppTheme::Palette::green700)));
    renderPhotoButton();
    column->addWidget(m_photoButton, 0, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton *cancel = LotForm::secondary(QStringLiteral("Cancel"), "recordProcessingCancel", this);
    QPushButton *record = LotForm::primary(QStringLiteral("Record yield"), "recordProcessingRecord", this);
    buttons->addWidget(cancel);
    buttons->addWidget(record);
    column->addLayout(buttons);
    // The returned task is dropped here: a QCoro task starts at once and runs on without its
    // handle, so errors have to be handled inside the coroutine.
    connect(m_photoButton, &QPushButton::clicked, this, [this] { uploadPhotos(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    connect(record, &QPushButton::clicked, this, [this] { recordYield(); });
}

void RecordProcessingDialog::renderPhotoButton()
{
    m_photoButton->setText(m_photos.isEmpty() ? QStringLiteral("Upload process photo")
                                              : QString::number(m_photos.size())
                                                    + QStringLiteral(" process photo(s) uploaded"));
}

QCoro::Task<> RecordProcessingDialog::uploadPhotos()
{
    QPointer<RecordProcessingDialog> self(this);
    AppState &state = m_state;
    const QString lotId = LotDesk::text(m_lot.value(QStringLiteral("aggregate_lot_id")));
    const QStringList picked =
        co_await FilePicker::current().pickImages(QStringLiteral("Process photos"), PickedImages::kMaxDimension);
    // The dialog is tested first, since it may have gone while the picker was open; an empty list
    // means there is nothing to upload.
    if (!self || picked.isEmpty())
        co_return;
    std::exception_ptr failure;
    for (const QString &path : picked) {
        QString stored;
        failure = co_await Awaited::failureOf(
            state.uploadTraceEvidence(path, processPhotoContentType(path), lotId, QStringLiteral("processing")), stored);
        if (!self)
            co_return;
        // Leaves the loop rather than the method, so that photos stored before the failure still
        // reach the button. With three picked and the second failing, one path is added, the third
        // is not tried, and the error is shown.
        if (failure)
            break;
        self->m_photos.append(stored);
    }
    renderPhotoButton();
    if (failure) {
        AppSnackBar::showToned(this, processErrorText(failure), AppSnackBar::Tone::error);
        co_return;
    }
    // Counts the photos of all picks in this dialog: two earlier and three now read as 5.
    AppSnackBar::showToned(this, QString::number(m_photos.size()) + QStringLiteral(" process photo(s) uploaded."),
                           AppSnackBar::Tone::success);
}

QCoro::Task<> RecordProcessingDialog::recordYield()
{
    const std::optional<double> input = IntakeNumbers::parseDecimal(m_input->text());
    const std::optional<double> output = IntakeNumbers::parseDecimal(m_output->text());
    const std::optional<double> loss = IntakeNumbers::parseDecimal(m_loss->text());
    // Nothing is sent unless input and output are above zero, loss is not negative, and output
    // plus loss fits into the input. For 100 in, 90 out and 5 lost the sum is 95 and the call goes
    // ahead; with 15 lost it is 105 and the method ends here.
    if (!input || !(*input > 0) || !output || !(*output > 0) || !loss || *loss < 0 || *output + *loss > *input)
        co_return;
    QPointer<RecordProcessingDialog> self(this);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await m_state.recordAggregateLotProcessing();
    });
    // A failure leaves the modal open with the entries in place.
    if (self && failure)
        AppSnackBar::showToned(self, processErrorText(failure), AppSnackBar::Tone::error);
}
