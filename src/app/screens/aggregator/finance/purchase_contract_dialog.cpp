/*
 * Shows the form that creates a purchase contract, or edits one when a stored row is passed in,
 * and saves it through the AppState. open() wraps the form in a modal and reports whether it was
 * saved. submit() checks the input, locks the form and starts runSave(), which closes the modal
 * with true on success or unlocks the form and shows an error bar on failure. m_saving guards
 * submitting and leaving while a save runs. The error bar belongs to the window and not to the
 * dialog, so the dialog has to remove it on dismissal, on success, when the modal finishes and on
 * its own destruction.
 */
#include "screens/aggregator/finance/purchase_contract_dialog.h"

#include "l10n/money_format.h"
#include "platform/clock.h"
#include "screens/aggregator/finance/finance_form_scroll.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "services/finance/settlement_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QEvent>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <functional>

Q_LOGGING_CATEGORY(lcContractDialog, "kavendu.finance.contracts")

namespace {

namespace SR = SettlementRules;

// Upper limit for the bar's width in pixels; on narrower windows the inset on both sides decides
// instead.
constexpr int kContractBarMaxWidth = 560;
constexpr int kContractBarInset = 16;
// Five seconds, after which the bar is removed without the user's help.
constexpr std::chrono::milliseconds kContractBarLife{5000};

// The red bar a failed save or a refused form shows at the top of the window, over the
// dialog and its barrier. It follows the window's size.
class ContractErrorBar : public QFrame
{
public:
    // The bar is a child of the window, so raise() can put it above siblings such as the modal.
    // Its contents are laid out before place() runs, because the height is computed from the
    // layout.
    ContractErrorBar(QWidget *window, const QString &message, std::function<void()> onDismiss)
        : QFrame(window)
    {
        setObjectName(QStringLiteral("contractErrorBar"));
        setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#contractErrorBar { background: %red500; border-radius: 12px; }")));
        AppTheme::applyShadow(this, AppTheme::softShadow());
        auto *row = Kit::row(this, {16, 12, 8, 12}, 12);
        auto *icon = new QLabel(this);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("error"), 22, Qt::white));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        m_message = new QLabel(message, this);
        m_message->setObjectName(QStringLiteral("contractErrorMessage"));
        m_message->setTextFormat(Qt::PlainText);
        m_message->setWordWrap(true);
        m_message->setStyleSheet(
            QStringLiteral("QLabel { color: white; font-size: 14px; font-weight: 600; background: transparent; }"));
        row->addWidget(m_message, 1);
        auto *dismiss = new QToolButton(this);
        dismiss->setObjectName(QStringLiteral("dismissContractErrorButton"));
        dismiss->setToolTip(QStringLiteral("Dismiss"));
        dismiss->setAutoRaise(true);
        dismiss->setCursor(Qt::PointingHandCursor);
        dismiss->setIcon(ShellIcon::icon(QStringLiteral("close"), 18, Qt::white));
        dismiss->setIconSize(QSize(18, 18));
        dismiss->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
        // The bar does not remove itself: the dialog holds a pointer to it and must clear that
        // pointer in the same step.
        QObject::connect(dismiss, &QToolButton::clicked, this, [onDismiss] {
            if (onDismiss)
                onDismiss();
        });
        row->addWidget(dismiss, 0, Qt::AlignVCenter);
        // Qt drops the filter when the bar is destroyed, so it needs no matching removal.
        window->installEventFilter(this);
        place();
        show();
        raise();
    }

    QString message() const { return m_message->text(); }

protected:
    // Only watches: the event is passed on to the base class, so the window still handles its own
    // resize.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QFrame::eventFilter(watched, event);
    }

private:
    // Centres the bar near the top edge. A window 1000 wide leaves 968 after the insets, capped to
    // 560, so x is 220. One 400 wide gives 368 and x is 16. The lower bound of 120 keeps the
    // message from being squeezed to nothing in a very narrow window.
    void place()
    {
        QWidget *window = parentWidget();
        const int width = qMin(kContractBarMaxWidth, qMax(120, window->width() - 2 * kContractBarInset));
        // The message wraps, so its height depends on the width just chosen; the plain size hint
        // would not account for the extra lines.
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        setGeometry((window->width() - width) / 2, kContractBarInset, width, height);
    }

    QLabel *m_message = nullptr;
};

QLabel *contractHelp(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *help = Kit::text(text, {12, 400, AppTheme::Palette::slate500}, parent, Kit::TextLook::plain);
    help->setObjectName(name);
    return help;
}

} // namespace

// Without a contract the dialog creates one, with a contract it edits that one. The result is true
// only when the modal closed with a boolean true, which runSave() passes after a successful save.
// Closing without a value, or with a value of another type, gives false.
QCoro::Task<bool> PurchaseContractDialog::open(QWidget *context, std::optional<QVariantMap> contract, AppState *state)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QString(), QString(), 520);
    // Only "Cancel" and the close button leave it, so a stray click never loses the form.
    options.isDismissible = false;
    ResponsiveModal::BodyBuilder body = [contract, state](ResponsiveModal *modal) -> QWidget * {
        return new PurchaseContractDialog(modal, contract, state);
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    co_return closed && closed->typeId() == QMetaType::Bool && closed->toBool();
}

// The three builders also create the controls that setSaving() uses: the close button comes from
// the header, the inputs from the fields, and the cancel and save buttons from the bar. All three
// must have run before a save can start. Only the fields sit inside the scroll area, so header and
// buttons stay in view on a short window. A null modal is accepted; leaving and showing errors
// then do nothing.
PurchaseContractDialog::PurchaseContractDialog(ResponsiveModal *modal, std::optional<QVariantMap> contract,
                                               AppState *state)
    : m_modal(modal)
    , m_contract(std::move(contract))
    , m_state(state ? state : &AppState::instance())
{
    setObjectName(QStringLiteral("purchaseContractDialog"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    column->addWidget(buildHeader());
    column->addWidget(new FinanceFormScroll(buildFields(m_state)), 1);
    column->addWidget(buildButtons());
    // Closing the dialog, whichever way, takes its error bar with it.
    if (modal)
        connect(modal, &ResponsiveModal::finished, this, [this] { removeErrorOverlay(); });
}

// The window owns the bar, so destroying the dialog would not take the bar away. Left behind, it
// would also have lost its timeout, since that connection ends with the dialog.
PurchaseContractDialog::~PurchaseContractDialog()
{
    removeErrorOverlay();
}

QWidget *PurchaseContractDialog::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("contractDialogHeader"));
    auto *column = Kit::column(header, {24, 20, 24, 8}, 8);
    auto *row = Kit::row(nullptr, 12);
    auto *icon = new QLabel(header);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("description"), 22, AppTheme::color(AppTheme::Color::primary)));
    icon->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { background: %green100; border-radius: 12px; }")));
    row->addWidget(icon);
    QLabel *title = Kit::text(isEditing() ? QStringLiteral("Edit purchase contract")
                                          : QStringLiteral("Create purchase contract"),
                              {18, 700, AppTheme::Palette::slate900}, header, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("contractDialogTitle"));
    row->addWidget(title, 1);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("contractDialogCloseButton"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(ShellIcon::icon(QStringLiteral("close"), 18, AppTheme::color(AppTheme::Color::secondaryText)));
    m_close->setIconSize(QSize(18, 18));
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Leaving during a save is refused here as well as by disabling the button, so the outcome
        // of a running call is still shown to the user.
        if (m_modal && !m_saving)
            m_modal->dismiss();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(row);
    QLabel *lead = Kit::text(
        isEditing() ? QStringLiteral("Update pricing and matching rules before this contract is used in a settlement.")
                    : QStringLiteral("Set the farmer payment price and the event that makes a settlement payable."),
        {13, 400, AppTheme::Palette::slate500}, header, Kit::TextLook::plain);
    lead->setObjectName(QStringLiteral("contractDialogLead"));
    column->addWidget(lead);
    return header;
}

QWidget *PurchaseContractDialog::buildFields(AppState *state)
{
    // For a new contract this is an empty map, so the same lookups serve both modes without a
    // separate branch for each field.
    const QVariantMap row = m_contract.value_or(QVariantMap());
    auto *fields = new QWidget;
    fields->setObjectName(QStringLiteral("contractDialogFields"));
    auto *column = Kit::column(fields, {24, 8, 24, 8}, 14);

    Kit::LabelledEdit code = Kit::labelledEdit(fields, QStringLiteral("contractCodeField"), QStringLiteral("Contract code"),
                                             SR::raw(row.value(QStringLiteral("contract_code"))));
    m_code = code.edit;
    m_code->setPlaceholderText(QStringLiteral("e.g. GC-2026-001"));
    if (isEditing()) {
        // The code is fixed once the contract exists.
        m_code->setReadOnly(true);
        // setSaving() leaves this field alone when editing; otherwise the end of a failed save
        // would enable it again.
        m_code->setEnabled(false);
        m_code->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { background: %slate100; color: %slate500; }")));
    }
    column->addWidget(code.box);

    // The list keeps the order in which the forms are offered, which the hash would lose; the hash
    // serves the label lookup.
    QStringList forms;
    QHash<QString, QString> formLabels;
    for (const auto &[value, label] : SR::productForms()) {
        forms.append(value);
        formLabels.insert(value, label);
    }
    Kit::LabelledCombo form = Kit::labelledCombo(
        fields, QStringLiteral("productFormChoice"), QStringLiteral("Coffee product form (optional)"), forms,
        // A stored form the list does not offer is kept under its own name.
        [formLabels](const QString &value) { return formLabels.value(value, value); },
        SR::raw(row.value(QStringLiteral("product_form"))));
    m_form = form.combo;
    form.box->layout()->addWidget(
        contractHelp(QStringLiteral("Leave as Any form for a transition contract."), QStringLiteral("productFormHelp"), form.box));
    column->addWidget(form.box);

    Kit::LabelledEdit grade = Kit::labelledEdit(fields, QStringLiteral("intakeGradeField"),
                                              QStringLiteral("Intake grade (optional)"),
                                              SR::raw(row.value(QStringLiteral("intake_grade"))),
                                              QStringLiteral("Leave blank to match any grade for the selected form."));
    m_grade = grade.edit;
    column->addWidget(grade.box);

    Kit::LabelledEdit price = Kit::labelledEdit(fields, QStringLiteral("pricePerKgField"), QStringLiteral("Price per kg"),
                                              SR::raw(row.value(QStringLiteral("price_per_kg"))), QString(),
                                              currencyDisplayPrefix(state->operatingCurrency));
    m_price = price.edit;
    m_price->setPlaceholderText(QStringLiteral("0.00"));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Return in the price field takes the same path as the save button, including the check for a
    // save already running.
    connect(m_price, &QLineEdit::returnPressed, this, &PurchaseContractDialog::submit);
    column->addWidget(price.box);

    // A new contract, or a stored one without a trigger, starts on the first offered value, so the
    // choice is not left blank. This relies on triggerValues() not being empty.
    QString trigger = SR::raw(row.value(QStringLiteral("settlement_trigger")));
    if (trigger.isEmpty())
        trigger = SR::triggerValues().first();
    Kit::LabelledCombo triggers = Kit::labelledCombo(
        fields, QStringLiteral("settlementTriggerChoice"), QStringLiteral("When farmer becomes payable"),
        SR::triggerValues(),
        // A stored trigger the dialog does not offer stays as it is, under its own name.
        [](const QString &value) {
            return SR::triggerValues().contains(value) ? SR::triggerDialogLabel(value) : value;
        },
        trigger);
    m_trigger = triggers.combo;
    column->addWidget(triggers.box);
    return fields;
}

QWidget *PurchaseContractDialog::buildButtons()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("contractDialogButtons"));
    auto *row = Kit::row(bar, {24, 12, 24, 20}, 12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    m_cancel->setObjectName(QStringLiteral("contractCancelButton"));
    AppTheme::setRole(m_cancel, AppTheme::Role::secondaryButton);
    // Takes the same route as the close button: the modal is dismissed without a value, so open()
    // does not report a save.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_modal && !m_saving)
            m_modal->dismiss();
    });
    m_primary = new QPushButton(isEditing() ? QStringLiteral("Save changes") : QStringLiteral("Create contract"), bar);
    m_primary->setObjectName(QStringLiteral("saveContractButton"));
    connect(m_primary, &QPushButton::clicked, this, &PurchaseContractDialog::submit);
    row->addWidget(m_cancel, 1);
    row->addWidget(m_primary, 1);
    return bar;
}

QString PurchaseContractDialog::trigger() const
{
    return Kit::comboValue(m_trigger);
}

// The empty value stands for "Any form" and is turned into no value, so the AppState calls can
// tell "no restriction" from a named form.
std::optional<QString> PurchaseContractDialog::productForm() const
{
    const QString form = Kit::comboValue(m_form);
    if (form.isEmpty())
        return std::nullopt;
    return form;
}

// Locks or unlocks the whole form around a save. The fields keep their contents, so after a
// failure the user can correct them and submit again.
void PurchaseContractDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_close->setEnabled(!saving);
    if (!isEditing())
        m_code->setEnabled(!saving);
    // The casts give the braced list a single element type; the members have different widget
    // classes and the type could not be deduced otherwise.
    for (QWidget *control : {static_cast<QWidget *>(m_form), static_cast<QWidget *>(m_grade),
                             static_cast<QWidget *>(m_price), static_cast<QWidget *>(m_trigger),
                             static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_primary)})
        control->setEnabled(!saving);
    if (saving)
        m_primary->setText(QStringLiteral("Saving..."));
    else
        m_primary->setText(isEditing() ? QStringLiteral("Save changes") : QStringLiteral("Create contract"));
}

// The checks come before the lock, so a refused form stays editable and sends nothing. The lock is
// set before runSave() starts, which keeps a second click or Return from sending the contract
// twice.
void PurchaseContractDialog::submit()
{
    if (m_saving)
        return;
    const QString code = m_code->text().trimmed();
    const QString price = m_price->text();
    // The first argument tells the rules whether a contract is being created, since the code
    // cannot be changed when editing.
    if (const std::optional<QString> refusal = SR::contractFormError(!isEditing(), code, price)) {
        showFloatingErrorSnackBar(*refusal);
        return;
    }
    setSaving(true);
    const QString grade = m_grade->text().trimmed();
    // The grade was trimmed, so a field holding only spaces counts as blank and is sent as no
    // value, which matches any grade.
    runSave(code, price, grade.isEmpty() ? std::nullopt : std::optional<QString>(grade));
}

// Takes its arguments by value because the coroutine outlives the call in submit() and references
// to the locals there would dangle.
QCoro::Task<> PurchaseContractDialog::runSave(QString code, QString price, std::optional<QString> grade)
{
    // What the call needs is copied from the dialog into locals before the await, because the
    // dialog may be destroyed while the server call runs. Afterwards its members are reached
    // through `self`, once that has been checked.
    QPointer<PurchaseContractDialog> self(this);
    AppState *state = m_state;
    const bool editing = isEditing();
    const QString contractId = editing ? SR::contractId(*m_contract) : QString();
    const QString trigger = this->trigger();
    const std::optional<QString> form = productForm();
    const Money amount = SR::contractPrice(price).value_or(Money());
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        // An update is addressed by the contract's id and leaves the code out; a create sends the
        // code instead.
        if (editing) {
            const QVariantMap saved = co_await state->updateFacilityPurchaseContract(contractId, grade, form, trigger, amount);
            Q_UNUSED(saved);
        } else {
            const QVariantMap saved = co_await state->createFacilityPurchaseContract(code, grade, form, trigger, amount);
            Q_UNUSED(saved);
        }
    });
    if (!failure) {
        if (!self)
            co_return;
        // An error bar from an earlier attempt may still be showing, and it should not stay on top
        // after this attempt succeeded.
        self->removeErrorOverlay();
        if (self->m_modal)
            self->m_modal->closeWith(true);
        co_return;
    }
    // C++ exceptions carry no stack trace: the trace lines repeat the error.
    const QString text = FinanceErrors::errorText(failure);
    logContractDialogError(failure, editing, text);
    qCWarning(lcContractDialog).noquote() << QStringLiteral("[FinanceEdit] PurchaseContractDialog.")
                                                 + (editing ? QStringLiteral("edit") : QStringLiteral("create"))
                                                 + QStringLiteral(" failed: ") + text;
    qCWarning(lcContractDialog).noquote() << QStringLiteral("[FinanceEdit] PurchaseContractDialog") << text;
    // The log entries come before this check, so a failure is recorded even when there is no
    // dialog left to show it.
    if (!self)
        co_return;
    // Unlocks first, so the form is usable again by the time the message appears.
    self->setSaving(false);
    self->showFloatingErrorSnackBar(FinanceErrors::formMessage(failure));
}

// At most one bar is shown at a time, because the previous one is removed before a new one is
// made. Without a modal, or when the modal has no parent, there is no window to put the bar on and
// the message is not displayed.
void PurchaseContractDialog::showFloatingErrorSnackBar(const QString &message)
{
    removeErrorOverlay();
    QWidget *window = m_modal ? m_modal->parentWidget() : nullptr;
    if (!window)
        return;
    QPointer<PurchaseContractDialog> self(this);
    auto *bar = new ContractErrorBar(window, message, [self] {
        if (self)
            self->removeErrorOverlay();
    });
    m_errorBar = bar;
    // The bar's own timer: it goes with the bar, and it removes only the bar it was made
    // for while that is still the one shown.
    Timer *timer = TimerFactory::current().createTimer().release();
    // release() gave up the smart pointer's ownership, so the parent is what now deletes the
    // timer.
    timer->setParent(bar);
    timer->setSingleShot(true);
    QPointer<QWidget> made(bar);
    // Suppose bar A appears at 0 seconds and bar B replaces it at 3. A's timer must not take B
    // away at 5 seconds: `made` is then null or differs from m_errorBar, so B stays until its own
    // timer fires at 8. With the dialog as context, the connection also ends when the dialog is
    // destroyed.
    connect(timer, &Timer::timeout, this, [this, made] {
        if (made && m_errorBar == made)
            removeErrorOverlay();
    });
    timer->start(kContractBarLife);
}

// May be called repeatedly or with no bar shown. The bar is hidden at once but deleted later,
// because the call can come from the bar's own dismiss button or timer, which must not be
// destroyed while its signal is still being delivered.
void PurchaseContractDialog::removeErrorOverlay()
{
    if (QWidget *bar = m_errorBar.data()) {
        bar->hide();
        bar->deleteLater();
    }
    m_errorBar = nullptr;
}

// The caller passes the error text as `stackTrace`, so the block holds that text where a trace
// would stand. The headline names the mode, for example "Edit purchase contract failed:".
void PurchaseContractDialog::logContractDialogError(const std::exception_ptr &error, bool editing,
                                                    const QString &stackTrace)
{
    const QString headline = QStringLiteral("❌ [PurchaseContractDialog] ")
                             + (editing ? QStringLiteral("Edit") : QStringLiteral("Create"))
                             + QStringLiteral(" purchase contract failed:");
    qCWarning(lcContractDialog).noquote() << FinanceErrors::errorBlock(headline, {}, error, stackTrace);
}
