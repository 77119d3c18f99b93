/*
 * Lets a manager place one received batch into the lot passed to the constructor, as a documented
 * exception. A scanned or typed id goes to loadBatch, which fetches the receipt's weight and bags
 * and sets m_summary; record returns at once without it, so a successful load has to come first.
 * Changing the id by hand drops the loaded data again. The methods set the state fields and then
 * call render, which brings labels and buttons in line with them. The waiting steps are coroutines
 * that can outlast the dialog, so they check it through a QPointer before touching it again.
 */
#include "screens/aggregator/lots/manager_override_dialog.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "screens/aggregator/lots/harvest_batch_scanner_dialog.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/lots/lot_desk_rules.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcLots)

namespace {

// The red notice over the dialog at the top of the window; removes itself after 5 s.
void overrideShowErrorToast(QWidget *context, const QString &message)
{
    // The notice belongs to the window and not to the dialog, so it lies outside the dialog's
    // layout and can outlive it. Without a context there is nowhere to show it and the call does
    // nothing.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    auto *toast = Kit::styledFrame(window, QStringLiteral("overrideErrorToast"), AppTheme::sheet(QStringLiteral("QFrame#overrideErrorToast { background: %red600; border-radius: 12px; }")));
    auto *row = Kit::row(toast, {14, 10, 8, 10});
    row->addWidget(AppIcon::label(QStringLiteral("info"), 18, Qt::white, toast));
    auto *text = new QLabel(message, toast);
    text->setObjectName(QStringLiteral("overrideErrorText"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white; font-weight: 600; font-size: 13px; background: transparent;"));
    row->addWidget(text, 1);
    auto *dismiss = new QToolButton(toast);
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    dismiss->setIcon(AppIcon::icon(QStringLiteral("close"), 16, Qt::white));
    dismiss->setAutoRaise(true);
    row->addWidget(dismiss);
    QObject::connect(dismiss, &QToolButton::clicked, toast, &QObject::deleteLater);
    // At most 520 px wide, with 16 px free on either side in a narrow window: a 1000 px window
    // gives 520 at x = 240, a 400 px window gives 368 at x = 16.
    const int width = std::min(520, window->width() - 32);
    // The width is fixed before adjustSize so that the height is worked out for the message as it
    // wraps at that width.
    toast->setFixedWidth(width);
    toast->adjustSize();
    toast->move((window->width() - width) / 2, 16);
    toast->show();
    toast->raise();
    QPointer<QFrame> guard(toast);
    // With the toast as the timer's context, the callback is dropped if Dismiss has already
    // deleted it.
    QTimer::singleShot(5000, toast, [guard] {
        if (guard)
            guard->deleteLater();
    });
}

QToolButton *overrideIconButton(const QString &icon, const QString &tip, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setIcon(AppIcon::icon(icon, 20, QColor(AppTheme::Palette::green700)));
    button->setAutoRaise(true);
    button->setFixedSize(38, 38);
    return button;
}

} // namespace

ManagerOverrideDialog::ManagerOverrideDialog(AppState &state, const QVariantMap &lot, QWidget *screen, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_lot(lot)
    , m_screen(screen)
    , m_modal(modal)
{
    setObjectName(QStringLiteral("managerOverrideDialog"));
    auto *column = Kit::column(this, {20, 16, 20, 18}, 10);
    auto *title = Kit::row(nullptr, 10);
    // Headed with the look of the modal's own header; it leaves by Cancel or the back key.
    title->addWidget(ModalLook::titleIcon(QStringLiteral("verified_user"), QColor(AppTheme::Palette::green700), 40, this));
    QLabel *heading = ModalLook::title(QStringLiteral("Manager override"), this);
    heading->setObjectName(QStringLiteral("overrideTitle"));
    title->addWidget(heading, 1);
    column->addLayout(title);
    auto *notice = LotForm::text(QStringLiteral("Use only for a documented exception to this automatic lot rule. The batch "
                                                "quantity is loaded from the accepted facility receipt and cannot be changed "
                                                "here."),
                                 "overrideNotice", this, 12, AppTheme::Css::amber800);
    // setStyleSheet replaces the whole sheet, so the box look is appended to what LotForm::text
    // set; otherwise the font size and colour would be lost.
    notice->setStyleSheet(notice->styleSheet() + AppTheme::sheet(QStringLiteral(" background: %amber50; border-radius: 10px; padding: 10px;")));
    column->addWidget(notice);
    column->addWidget(LotForm::caption(QStringLiteral("Received batch ID"), this));
    auto *idRow = Kit::row(nullptr, 4);
    m_batchId = LotForm::line(QStringLiteral("BATCH-..."), "overrideBatchId", this);
    m_batchId->addAction(AppIcon::icon(QStringLiteral("inventory_box"), 18, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
    idRow->addWidget(m_batchId, 1);
    m_scan = overrideIconButton(QStringLiteral("qr_scanner"), QStringLiteral("Scan sealed batch QR"), "overrideScan", this);
    m_load = new Kit::BusyButton(QString(), this);
    m_load->setObjectName(QStringLiteral("overrideLoad"));
    m_load->setToolTip(QStringLiteral("Load received quantity"));
    m_load->setIcon(AppIcon::icon(QStringLiteral("download"), 20, QColor(AppTheme::Palette::green700)));
    m_load->setFixedSize(38, 38);
    m_load->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#overrideLoad { background: transparent; border: none; min-height: 0;"
                                         " padding: 0; } QPushButton#overrideLoad:hover { background: %slate100;"
                                         " border-radius: 8px; }")));
    idRow->addWidget(m_scan);
    idRow->addWidget(m_load);
    column->addLayout(idRow);
    m_errorLabel = LotForm::text(QString(), "overrideError", this, 12, AppTheme::Css::red600);
    column->addWidget(m_errorLabel);
    m_summaryLabel = LotForm::text(QString(), "overrideSummary", this, 13, AppTheme::Css::green800);
    m_summaryLabel->setStyleSheet(m_summaryLabel->styleSheet() + AppTheme::sheet(QStringLiteral(" background: %green50; border-radius: 10px; padding: 10px;")));
    column->addWidget(m_summaryLabel);
    auto *quantities = Kit::row(nullptr, 12);
    auto *weightColumn = new QVBoxLayout();
    weightColumn->addWidget(LotForm::caption(QStringLiteral("Received weight (kg)"), this));
    m_weight = LotForm::line(QString(), "overrideWeight", this);
    // Weight and bags are read-only because record takes the quantity from the last load, never
    // from typing.
    m_weight->setReadOnly(true);
    m_weight->addAction(AppIcon::icon(QStringLiteral("scale"), 18, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
    weightColumn->addWidget(m_weight);
    auto *bagsColumn = new QVBoxLayout();
    bagsColumn->addWidget(LotForm::caption(QStringLiteral("Received bags"), this));
    m_bags = LotForm::line(QString(), "overrideBags", this);
    m_bags->setReadOnly(true);
    m_bags->addAction(AppIcon::icon(QStringLiteral("inventory"), 18, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
    bagsColumn->addWidget(m_bags);
    quantities->addLayout(weightColumn, 1);
    quantities->addLayout(bagsColumn, 1);
    column->addLayout(quantities);
    column->addWidget(LotForm::caption(QStringLiteral("Override reason"), this));
    m_reason = new QComboBox(this);
    m_reason->setObjectName(QStringLiteral("overrideReason"));
    m_reason->setMinimumHeight(42);
    // Each reason is stored as the item's data as well as its label, since record reads
    // currentData. With index -1 that data is empty, which record rejects.
    for (const QString &reason : LotDesk::overrideReasons())
        m_reason->addItem(reason, reason);
    // No reason is chosen until the manager picks one.
    m_reason->setCurrentIndex(-1);
    column->addWidget(m_reason);
    column->addWidget(LotForm::caption(QStringLiteral("Evidence references"), this));
    m_evidence = LotForm::growingLines(QStringLiteral("Approval reference, incident report, photo ID (one per line)"),
                                       "overrideEvidence", 2, 4, this);
    column->addWidget(m_evidence);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = LotForm::secondary(QStringLiteral("Cancel"), "overrideCancel", this);
    m_record = new Kit::BusyButton(QStringLiteral("Record override"), this);
    m_record->setObjectName(QStringLiteral("overrideRecord"));
    m_record->setCursor(Qt::PointingHandCursor);
    m_record->setMinimumHeight(42);
    m_record->setStyleSheet(LotForm::primaryStyle());
    m_record->setIcon(AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_record);
    column->addLayout(buttons);

    // The clicks start coroutines and drop the returned task; the work carries on after the
    // handler has returned, and the methods report their own failures in the dialog.
    connect(m_scan, &QToolButton::clicked, this, [this] { scanBatch(); });
    connect(m_load, &QPushButton::clicked, this, [this] { loadBatch(); });
    connect(m_batchId, &QLineEdit::returnPressed, this, [this] { loadBatch(); });
    connect(m_batchId, &QLineEdit::textChanged, this, [this] {
        // Ids written by the code itself also emit textChanged. The flag keeps them from being
        // taken for a manual edit, which would wipe the quantities just loaded.
        if (m_settingBatchId)
            return;
        // A manual edit makes the loaded quantity belong to another id, so it is dropped and
        // Record is disabled until the next load. With nothing loaded, an error already shown
        // stays while the manager types.
        if (m_summary || !m_weight->text().isEmpty() || !m_bags->text().isEmpty()) {
            m_summary.reset();
            m_error.reset();
            m_weight->clear();
            m_bags->clear();
            render();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            closeOverride();
    });
    connect(m_record, &QPushButton::clicked, this, [this] { record(); });
    // The first render hides the empty error and summary labels and disables Record.
    render();
}

QString ManagerOverrideDialog::errorText() const
{
    return m_error.value_or(QString());
}

bool ManagerOverrideDialog::alive() const
{
    // Both parts are needed: the QPointer turns null when the lots screen is destroyed, and m_open
    // turns false once the dialog has begun to close, even while the widget still exists.
    return m_screen && m_open;
}

void ManagerOverrideDialog::render()
{
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_summaryLabel->setText(m_summary.value_or(QString()));
    m_summaryLabel->setVisible(m_summary.has_value());
    // Loading locks the two ways to fetch a batch, while saving locks the reason, Cancel and
    // Record. Record also needs a summary, which exists only after a successful load.
    m_scan->setEnabled(!m_loading);
    m_load->setEnabled(!m_loading);
    m_load->setBusy(m_loading);
    m_reason->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    m_record->setEnabled(!m_saving && m_summary.has_value());
    m_record->setBusy(m_saving);
}

void ManagerOverrideDialog::keyPressEvent(QKeyEvent *event)
{
    // The back key leaves the dialog, but never while an override is being recorded.
    if (event->key() == Qt::Key_Escape) {
        if (!m_saving)
            closeOverride();
        // Accepted even while saving, when nothing closes, so that Qt does not pass the key on to
        // the parent modal.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ManagerOverrideDialog::closeOverride()
{
    // m_open is cleared before the modal is told to close, so a second call ends here and the
    // modal gets one result. False means that nothing was recorded.
    if (!m_open)
        return;
    m_open = false;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (m_modal)
        m_modal->closeWith(false);
}

QCoro::Task<> ManagerOverrideDialog::scanBatch()
{
    QPointer<ManagerOverrideDialog> self(this);
    const std::optional<QString> text = co_await HarvestBatchScannerDialog::scan(this);
    // A scan that yields no text ends quietly, with no error and no change to a batch already
    // loaded.
    if (!self || !text || !self->alive())
        co_return;
    co_await self->takeScannedText(*text);
}

QCoro::Task<> ManagerOverrideDialog::takeScannedText(QString text)
{
    QPointer<ManagerOverrideDialog> self(this);
    // The reference is copied into the coroutine's frame so that the code around the wait does not
    // have to go through a dialog that may be gone.
    AppState &state = m_state;
    const QString trimmed = text.trimmed();
    std::optional<QString> batchId;
    // A text holding a label token must be verified through AppState, and the id comes from the
    // verified row. Other text is searched for a batch id directly. A token that fails
    // verification does not fall back to that search: batchId stays empty and the error below is
    // shown.
    if (const std::optional<QString> token = LotDesk::harvestLabelToken(trimmed)) {
        try {
            const std::optional<QVariantMap> verified = co_await state.verifyHarvestQrToken(*token);
            if (verified) {
                const QString id = LotDesk::text(verified->value(QStringLiteral("batch_id")));
                if (!id.isEmpty())
                    batchId = id;
            }
        } catch (const std::exception &error) {
            qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Override QR verification failed: ")
                                                   + QString::fromUtf8(error.what());
            // A C++ exception carries no stack trace: the next line repeats the failure.
            qCWarning(lcLots).noquote() << QString::fromUtf8(error.what());
        }
    } else {
        batchId = LotDesk::batchIdIn(trimmed);
    }
    // Checked before any member is used, because the dialog or the lots screen may have closed
    // during the verification.
    if (!self || !self->alive())
        co_return;
    if (!batchId || batchId->isEmpty()) {
        // Only the error is set here, so a batch loaded earlier keeps its summary and can still be
        // recorded.
        self->m_error = QStringLiteral("This is not a recognized Kavendu harvest label. Scan the original sealed batch QR code.");
        self->render();
        co_return;
    }
    self->m_settingBatchId = true;
    self->m_batchId->setText(*batchId);
    self->m_settingBatchId = false;
    co_await self->loadBatch();
}

QCoro::Task<> ManagerOverrideDialog::loadBatch()
{
    // Return in the id field calls this too, and that field stays enabled during a load, so
    // disabling the Load button alone would not stop a second request.
    if (m_loading)
        co_return;
    const QString id = m_batchId->text().trimmed();
    if (id.isEmpty()) {
        m_error = QStringLiteral("Enter or scan a received batch ID first.");
        render();
        co_return;
    }
    m_loading = true;
    // The old result is cleared before the request starts, so the previous batch's quantity cannot
    // be recorded while the new one is on its way or after it fails.
    m_error.reset();
    m_summary.reset();
    m_settingBatchId = true;
    m_weight->clear();
    m_bags->clear();
    m_settingBatchId = false;
    render();
    QPointer<ManagerOverrideDialog> self(this);
    AppState &state = m_state;
    std::exception_ptr failure;
    QVariantMap row;
    double weight = 0;
    qint64 bags = 0;
    try {
        row = co_await state.loadBatchForManagerLotOverride(id);
        bool ok = false;
        const double w = row.value(QStringLiteral("coop_received_weight_kg")).toDouble(&ok);
        // A missing, unreadable or non-finite weight becomes 0 and is refused by the check below.
        weight = ok && std::isfinite(w) ? w : 0;
        const double b = row.value(QStringLiteral("coop_received_bags")).toDouble(&ok);
        // Fractions are cut off, so 12.7 becomes 12 and 0.9 becomes 0, which is refused. The 9e15
        // limit stays below 2^53, where a double still holds every whole number exactly, and keeps
        // the conversion within qint64.
        bags = ok && std::isfinite(b) && std::fabs(b) < 9e15 ? qint64(std::trunc(b)) : 0;
        if (!(weight > 0) || bags < 1)
            throw StateError(QStringLiteral("The batch has no valid received weight and bag count."));
    } catch (...) {
        // The exception is kept so that a failed request and a refused quantity share one path:
        // logged first, even if the dialog has closed, and shown only if it is still open.
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Override batch lookup failed: ") + DispatchErrorText::full(failure);
        qCWarning(lcLots).noquote() << DispatchErrorText::full(failure);
    }
    if (!self || !self->alive())
        co_return;
    if (failure) {
        self->m_error = LotForm::errorText(failure);
    } else {
        const QString loadedId = LotDesk::text(row.value(QStringLiteral("batch_id")));
        self->m_settingBatchId = true;
        // The id from the row wins over the typed one, because record sends what this field holds;
        // the typed id stays only when the row has none.
        self->m_batchId->setText(loadedId.isEmpty() ? id : loadedId);
        self->m_weight->setText(QString::number(weight, 'f', 2));
        // Kept unrounded next to the two-decimal text, for record to send.
        self->m_loadedWeightKg = weight;
        self->m_bags->setText(QString::number(bags));
        self->m_settingBatchId = false;
        QString commodity = LotDesk::text(row.value(QStringLiteral("commodity")));
        if (commodity.isEmpty())
            commodity = QStringLiteral("Commodity not recorded");
        // The status only picks the second line of the summary; an allocated batch can be recorded
        // just like one in stock.
        const bool allocated = LotDesk::text(row.value(QStringLiteral("batch_status"))) == QLatin1String("allocated");
        self->m_summary = commodity + QStringLiteral(" | ") + QString::number(weight, 'f', 2) + QStringLiteral(" kg | ")
                          + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), bags, L10n::Noun::bag) + QStringLiteral("\n")
                          + (allocated ? QStringLiteral("Currently auto-allocated — will be reassigned on approval")
                                       : QStringLiteral("Received stock — will be allocated on approval"));
    }
    // Reached on success and failure alike, so Scan and Load become usable again either way.
    self->m_loading = false;
    self->render();
}

QCoro::Task<> ManagerOverrideDialog::record()
{
    if (m_saving || !m_summary)
        co_return;
    bool weightOk = false;
    bool bagsOk = false;
    // The field shows two decimals; the receipt's exact weight is what moves.
    m_weight->text().toDouble(&weightOk);
    // For a receipt of 1234.567 kg the field reads 1234.57 but 1234.567 is sent. The parsed text
    // above only proves that the field holds a number.
    const double weight = m_loadedWeightKg;
    const qint64 bags = m_bags->text().toLongLong(&bagsOk);
    const QStringList evidence = LotDesk::evidenceLines(m_evidence->toPlainText());
    const QString reason = m_reason->currentData().toString();
    // An unset reason or a lack of evidence lines stops here, before m_saving is set, so the form
    // stays editable.
    if (!weightOk || !(weight > 0) || !bagsOk || bags <= 0 || reason.isEmpty() || evidence.isEmpty()) {
        AppSnackBar::showToned(this, QStringLiteral("Select an override reason and provide at least one evidence reference."),
                               AppSnackBar::Tone::error);
        co_return;
    }
    m_saving = true;
    render();
    QPointer<ManagerOverrideDialog> self(this);
    AppState &state = m_state;
    const QString lotId = LotDesk::text(m_lot.value(QStringLiteral("aggregate_lot_id")));
    const QString batchId = m_batchId->text();
    // The lambda borrows this coroutine's locals, which live until the awaited call ends. They
    // were copied from the fields beforehand, so later changes in the dialog do not alter the
    // request.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await state.overrideAllocateBatchToAggregateLot(lotId, bags, batchId, evidence, reason, weight);
    });
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[AggregateLots] Manager override failed: ") + DispatchErrorText::full(failure);
        qCWarning(lcLots).noquote() << DispatchErrorText::full(failure);
    }
    // Unlike alive(), this does not ask for the lots screen: an open dialog still leaves its
    // saving state and closes after a success.
    if (!self || !self->m_open)
        co_return;
    self->m_saving = false;
    if (failure) {
        // Summary, reason and evidence are kept, so the manager can try again without a new load.
        self->render();
        overrideShowErrorToast(self, LotDesk::overrideErrorMessage(DispatchErrorText::message(failure)));
        co_return;
    }
    // closeOverride is not used here because it reports false; true tells the modal's opener that
    // the override was recorded.
    self->m_open = false;
    if (QWidget *focused = self->focusWidget())
        focused->clearFocus();
    if (self->m_modal)
        self->m_modal->closeWith(true);
}
