#include "screens/aggregator/home/batch_exception_resolution_dialog.h"

#include "l10n/counted_nouns.h"
#include "platform/files/file_picker.h"
#include "screens/aggregator/home/home_ui.h"
#include "services/app_state.h"
#include "services/custody/batch_resolution.h"
#include "services/dispatch/dispatch_evidence.h"
#include "utils/user_error_text.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

const QString kResolutionFieldStyle = QStringLiteral(
    "QLineEdit, QPlainTextEdit { background: white; color: #0F172A; border: 1px solid #CBD5E1; border-radius: 8px; padding: 6px 8px;"
    " font-size: 14px; min-height: 22px; } QLineEdit:focus, QPlainTextEdit:focus { border-color: #15803D; }"
    " QLineEdit:disabled, QPlainTextEdit:disabled { background: #F1F5F9; color: #64748B; }");

QWidget *resolutionField(const QString &label, QWidget *edit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(HomeUi::text(label, 12, HomeUi::kSlate, true, box));
    col->addWidget(edit);
    return box;
}

QLineEdit *resolutionLine(const QString &name, const QString &text, bool decimal, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(36);
    if (decimal)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

QPlainTextEdit *resolutionText(const QString &name, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(2 * line + 22);
    return edit;
}

} // namespace

BatchExceptionResolutionDialog::BatchExceptionResolutionDialog(AppState &state, BatchItem batch, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_batch(std::move(batch))
{
    setObjectName(QStringLiteral("batchExceptionResolutionDialog"));
    setWindowTitle(QStringLiteral("Resolve held batch"));
    setStyleSheet(QStringLiteral("QDialog#batchExceptionResolutionDialog { background: white; }") + kResolutionFieldStyle);
    const BatchResolutionForm initial = BatchResolution::initialForm(m_batch);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 16);
    root->setSpacing(10);
    root->addWidget(HomeUi::text(QStringLiteral("Resolve held batch"), 18, HomeUi::kInk, true, this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("resolutionBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(10);
    col->addWidget(HomeUi::text(QStringLiteral("A facility manager must record a fresh inspection, a written reason, and at least one "
                                               "evidence reference."),
                                13, HomeUi::kSlate, false, body));
    m_grade = resolutionLine(QStringLiteral("resolutionGrade"), initial.grade, false, body);
    m_variety = resolutionLine(QStringLiteral("resolutionVariety"), initial.variety, false, body);
    m_moisture = resolutionLine(QStringLiteral("resolutionMoisture"), initial.moisture, true, body);
    m_foreignMatter = resolutionLine(QStringLiteral("resolutionForeignMatter"), initial.foreignMatter, true, body);
    m_gross = resolutionLine(QStringLiteral("resolutionGross"), initial.grossWeight, true, body);
    m_tare = resolutionLine(QStringLiteral("resolutionTare"), initial.tareWeight, true, body);
    m_reason = resolutionText(QStringLiteral("resolutionReason"), body);
    m_evidence = resolutionText(QStringLiteral("resolutionEvidence"), body);
    col->addWidget(resolutionField(QStringLiteral("Reinspection grade"), m_grade, body));
    col->addWidget(resolutionField(QStringLiteral("Crop variety"), m_variety, body));
    auto *readings = new QHBoxLayout;
    readings->setSpacing(10);
    readings->addWidget(resolutionField(QStringLiteral("Moisture %"), m_moisture, body));
    readings->addWidget(resolutionField(QStringLiteral("Foreign matter %"), m_foreignMatter, body));
    col->addLayout(readings);
    auto *weights = new QHBoxLayout;
    weights->setSpacing(10);
    weights->addWidget(resolutionField(QStringLiteral("Gross weight (kg)"), m_gross, body));
    weights->addWidget(resolutionField(QStringLiteral("Tare (kg)"), m_tare, body));
    col->addLayout(weights);
    col->addWidget(resolutionField(QStringLiteral("Resolution reason"), m_reason, body));
    col->addWidget(resolutionField(QStringLiteral("Evidence reference(s), one per line"), m_evidence, body));
    m_upload = HomeUi::button(QStringLiteral("Upload evidence photo"), HomeUi::ButtonKind::outlined, body);
    m_upload->setObjectName(QStringLiteral("resolutionUpload"));
    connect(m_upload, &QPushButton::clicked, this, [this] { uploadEvidence(); });
    col->addWidget(m_upload, 0, Qt::AlignLeft);
    col->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    m_problem = HomeUi::text({}, 13, QColor(0xB9, 0x1C, 0x1C), true, this);
    m_problem->setObjectName(QStringLiteral("resolutionStatus"));
    m_problem->hide();
    root->addWidget(m_problem);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = HomeUi::button(QStringLiteral("Cancel"), HomeUi::ButtonKind::outlined, this);
    m_cancel->setObjectName(QStringLiteral("resolutionCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_cancel);
    m_resolve = HomeUi::button(QStringLiteral("Resolve"), HomeUi::ButtonKind::filled, this);
    m_resolve->setObjectName(QStringLiteral("resolutionResolve"));
    connect(m_resolve, &QPushButton::clicked, this, [this] { resolve(); });
    actions->addWidget(m_resolve);
    root->addLayout(actions);
}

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

QString BatchExceptionResolutionDialog::statusText() const
{
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void BatchExceptionResolutionDialog::showStatus(const QString &text, bool failure)
{
    m_statusIsFailure = failure;
    m_problem->setText(text);
    m_problem->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700; background: transparent; border: none;")
                                 .arg(failure ? QStringLiteral("#B91C1C") : QStringLiteral("#15803D")));
    m_problem->setVisible(!text.isEmpty());
}

void BatchExceptionResolutionDialog::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *w : std::initializer_list<QWidget *>{m_grade, m_variety, m_moisture, m_foreignMatter, m_gross, m_tare, m_reason,
                                                       m_evidence, m_upload, m_cancel, m_resolve})
        w->setEnabled(!busy);
}

QCoro::Task<> BatchExceptionResolutionDialog::uploadEvidence()
{
    if (m_busy)
        co_return;
    QPointer<BatchExceptionResolutionDialog> self(this);
    AppState *state = &m_state;
    const QString batchId = m_batch.batchId.trimmed();
    setBusy(true);
    const QStringList picked = co_await FilePicker::current().pickImages(QStringLiteral("Evidence photos"), PickedImages::kMaxDimension);
    if (!self)
        co_return;
    // Each file's type is read from its content, not from its name; a file that is no
    // picture stops the choice before anything is uploaded.
    QStringList types;
    for (const QString &path : picked) {
        const std::optional<QString> type = DispatchEvidence::imageContentType(path);
        if (!type) {
            setBusy(false);
            showStatus(QFileInfo(path).fileName() + QStringLiteral(" is not a photo (JPEG, PNG or another image)."), true);
            co_return;
        }
        types.append(*type);
    }
    std::exception_ptr failure;
    for (qsizetype i = 0; i < picked.size() && !failure; ++i) {
        const QString path = picked.at(i);
        const QString type = types.at(i);
        try {
            const QString stored = co_await state->uploadTraceEvidence(path, type, batchId, QStringLiteral("harvest_batch"));
            if (!self)
                co_return;
            self->m_uploaded.append(stored);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    setBusy(false);
    if (failure) {
        showStatus(UserErrorText::actionMessage(failure, QStringLiteral("BatchExceptionResolution upload")), true);
        co_return;
    }
    if (!picked.isEmpty())
        showStatus(L10n::countOf(m_uploaded.size(), L10n::Noun::evidenceFile) + QStringLiteral(" uploaded."), false);
}

QCoro::Task<> BatchExceptionResolutionDialog::resolve()
{
    if (m_busy)
        co_return;
    const std::variant<BatchExceptionResolution, QString> prepared = BatchResolution::prepare(form());
    if (const QString *problem = std::get_if<QString>(&prepared)) {
        showStatus(*problem, true);
        co_return;
    }
    showStatus({}, false);
    const BatchExceptionResolution request = std::get<BatchExceptionResolution>(prepared);
    QPointer<BatchExceptionResolutionDialog> self(this);
    AppState *state = &m_state;
    setBusy(true);
    QVariantMap reply;
    std::exception_ptr failure;
    try {
        reply = co_await state->resolveBatchException(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        // The guard's or the backend's own sentence, never an exception's prefix or a code.
        showStatus(UserErrorText::actionMessage(failure, QStringLiteral("BatchExceptionResolution")), true);
        co_return;
    }
    Q_EMIT resolved(reply);
    accept();
}

QCoro::Task<std::optional<QVariantMap>> BatchExceptionResolutionDialog::run(QWidget *context, AppState &state, BatchItem batch)
{
    QWidget *window = context ? context->window() : nullptr;
    QPointer<BatchExceptionResolutionDialog> dialog = new BatchExceptionResolutionDialog(state, std::move(batch), window);
    // Deleted once the wait below has seen it finish: a dialog deleted on close would be gone
    // before the queued resumption reaches it.
    dialog->setModal(true);
    auto result = std::make_shared<std::optional<QVariantMap>>();
    connect(dialog.data(), &BatchExceptionResolutionDialog::resolved, dialog.data(), [result](const QVariantMap &reply) { *result = reply; });
    if (window) {
        const QRect area = window->geometry();
        const bool desktop = DesktopModalHelper::isDesktop(context);
        const int w = desktop ? std::min(560, area.width() - 48) : area.width() - 24;
        const int h = std::min(desktop ? 720 : area.height() - 24, area.height() - 24);
        dialog->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    }
    dialog->QDialog::show();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return *result;
}
