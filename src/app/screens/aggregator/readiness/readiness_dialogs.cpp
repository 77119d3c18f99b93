/*
 * Builds the modal dialogs of the readiness screen and carries what is typed in them to the app
 * state. The two settings dialogs are opened through readinessSettingsShow, take their first
 * values from ReadinessRules, parse the typed text when the main button is pressed and pass the
 * AppState call to readinessSettingsSave, which handles the saving flag, the failure notice,
 * closing and the callback. The small form works the other way round: runReadinessForm lets its
 * caller fill it and set onConfirm, then reports whether it closed with true. Modals are held in
 * QPointers, because a dialog or modal can disappear while a coroutine waits.
 */
#include "screens/aggregator/readiness/readiness_dialogs.h"

#include "l10n/user_error_text.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "services/app_state.h"
#include "services/readiness/readiness_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

// An exception_ptr cannot be inspected directly, so the error is rethrown to find its type. A
// ReadinessInputError returns its own message; every other type falls through the empty catch to
// the general wording, as does a null error.
QString readinessFailureText(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so the test must come first.
        if (error)
            std::rethrow_exception(error);
    } catch (const ReadinessInputError &refusal) {
        return refusal.message();
    } catch (...) {
    }
    return UserErrorText::actionMessage(error, QStringLiteral("Facility readiness"));
}

namespace {

constexpr QRgb kReadinessDialogText = AppTheme::Palette::slate900;
constexpr QRgb kReadinessDialogMuted = AppTheme::Palette::slate500;

QLabel *readinessDialogSection(const QString &text, QWidget *parent)
{
    return Kit::text(text, {11, 800, QColor::fromRgba(kReadinessDialogMuted)}, parent, Kit::TextLook::plain);
}

// Adds the labelled box to the layout but returns just the edit, which the dialogs keep in order
// to read the text back when saving.
QLineEdit *readinessDialogField(QVBoxLayout *into, QWidget *parent, const QString &name, const QString &label, const QString &text,
                              const QString &suffix)
{
    Kit::LabelledEdit field = Kit::labelledEdit(parent, name, label, text, {}, {}, suffix);
    // This is only a hint for on-screen keyboards. A hardware keyboard can still type letters,
    // which is why activate() and save() parse the text and check the result.
    field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    into->addWidget(field.box);
    return field.edit;
}

// The title row of the two larger dialogs: an icon in a green tinted circle beside the title.
QWidget *readinessDialogTitleRow(const QString &icon, const QString &title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = Kit::row(row, {0, 0, 0, 0}, 12);
    // The look of the modal's own header, its close button included.
    line->addWidget(ModalLook::titleIcon(icon, QColor::fromRgba(ReadinessRules::kReadyGreen), 40, row), 0, Qt::AlignVCenter);
    QLabel *heading = ModalLook::title(title, row);
    heading->setObjectName(QStringLiteral("readinessDialogTitle"));
    // The stretch of 1 gives the title all the spare width and so pushes the close button to the
    // right edge.
    line->addWidget(heading, 1);
    QToolButton *close = ModalLook::closeButton(QStringLiteral("Close"), row);
    close->setObjectName(QStringLiteral("readinessDialogClose"));
    // The row is not given its modal, so it is looked up at the moment of the click; when none is
    // found the click does nothing.
    QObject::connect(close, &QToolButton::clicked, row, [row] {
        if (ResponsiveModal *modal = ResponsiveModal::of(row))
            modal->dismiss();
    });
    line->addWidget(close, 0, Qt::AlignTop);
    return row;
}

// The modal's shared action row: Cancel, then the main action, in the buttons of every
// other dialog.
QWidget *readinessDialogButtons(QPushButton **cancel, QPushButton **confirm, const QString &confirmCaption,
                                const ResponsiveModal *modal, QWidget *parent)
{
    *cancel = new QPushButton(buttonCaption(QStringLiteral("Cancel")), parent);
    (*cancel)->setObjectName(QStringLiteral("readinessDialogCancel"));
    (*cancel)->setProperty("kvRole", QStringLiteral("text"));
    *confirm = new QPushButton(buttonCaption(confirmCaption), parent);
    (*confirm)->setObjectName(QStringLiteral("readinessDialogConfirm"));
    // The buttons go back through the two out parameters so that the caller can connect them. The
    // settings dialogs then replace the general confirm name with one of their own.
    return ModalLook::actionRow({*cancel, *confirm}, modal, parent);
}

// Puts `content` in a scroll area filling `dialog`, so a short window can still reach the buttons.
QVBoxLayout *readinessDialogColumn(QWidget *dialog)
{
    auto *outer = Kit::column(dialog, {0, 0, 0, 0});
    auto *content = new QWidget;
    auto *column = Kit::column(content, {24, 8, 24, 20}, 10);
    QScrollArea *scroll = Kit::verticalScroller(content, dialog, QStringLiteral("policyScrollViewport"));
    // Lets the content follow the width of the viewport instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // The returned layout belongs to the scrolled content widget, not to `dialog`; callers reach
    // that widget through parentWidget().
    return column;
}

// The scroll area asks for the whole form's height (within reason), so the modal opens tall
// enough to show the buttons; a shorter window still scrolls.
void readinessDialogFit(QWidget *dialog)
{
    // Must run after the form is filled, since the size hint read below counts only the widgets
    // already added. That is why both constructors call it last.
    auto *scroll = dialog->findChild<QScrollArea *>();
    if (!scroll || !scroll->widget())
        return;
    // A form 430 px high gets a minimum of 430, while one of 700 px is held to 560 and scrolls for
    // the rest.
    scroll->setMinimumHeight(std::min(scroll->widget()->sizeHint().height(), 560));
}

QCoro::Task<> readinessDialogShow(QWidget *context, std::function<QWidget *(ResponsiveModal *)> make)
{
    const ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QString(), QString(), 520);
    // Wraps `make` so that both settings forms are passed to Kit::holdWhenEdited together with
    // their modal, before the modal receives the form.
    ResponsiveModal::BodyBuilder body = [make](ResponsiveModal *modal) -> QWidget * {
        QWidget *form = make(modal);
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    // The value the modal closed with is not used here, because a successful save reports itself
    // through the dialog's onSaved.
    co_await DesktopModalHelper::showResponsiveModal(context, body, options);
}

// Opens a settings dialog built from `source` (the saved policy or rule) in its modal.
template <class Dialog, class Source>
QCoro::Task<> readinessSettingsShow(QWidget *context, Source source, AppState &state, std::function<void()> onSaved)
{
    // The builder copies `source` and `onSaved` but keeps only a pointer to the state, so the
    // AppState must outlive the modal.
    AppState *appState = &state;
    std::function<QWidget *(ResponsiveModal *)> make = [source, appState, onSaved](ResponsiveModal *modal) -> QWidget * {
        auto *dialog = new Dialog(source, *appState, onSaved, modal);
        dialog->setModal(modal);
        return dialog;
    };
    co_await readinessDialogShow(context, make);
}

// Runs a settings dialog's save call with `saving` set meanwhile. A failure is shown in the
// dialog, which keeps what was typed; on success the modal closes and `onSaved` runs.
QCoro::Task<> readinessSettingsSave(QWidget *dialog, bool &saving, const QPointer<ResponsiveModal> &modal,
                                    const std::function<void()> &onSaved, std::function<QCoro::Task<>()> call)
{
    // `saving`, `modal` and `onSaved` are references to members of the dialog, so they are valid
    // only as long as it lives. This pointer shows after the wait whether it still does.
    QPointer<QWidget> self(dialog);
    // Set before the first suspension, so a second click during the call finds the flag up and
    // returns early in activate() or save().
    saving = true;
    // failureOf hands a thrown exception back as a value, so success and failure continue on one
    // path. `call` is taken by value and stays in this coroutine's frame, which keeps the lambda's
    // captured numbers alive while its own coroutine is suspended.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await call();
    });
    // With the dialog gone, its members must not be touched, so neither the notice nor the
    // callback follows.
    if (!self)
        co_return;
    // Lowered before the failure branch, so that the user can press the button again after an
    // error.
    saving = false;
    if (failure) {
        Kit::colouredNotice(dialog, readinessFailureText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    // Closing the modal may destroy the dialog that owns the callback, so a local copy is taken
    // first and only that copy is used afterwards.
    std::function<void()> saved = onSaved;
    if (modal)
        modal->closeWith(QVariant(true));
    if (saved)
        saved();
}

} // namespace

// ---- QualityPolicyDialog ----

QualityPolicyDialog::QualityPolicyDialog(std::optional<QVariantMap> policy, AppState &state, std::function<void()> onSaved,
                                         ResponsiveModal *modal, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onSaved(std::move(onSaved))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("qualityPolicyDialog"));
    const ReadinessRules::QualityPolicyPrefill prefill = ReadinessRules::qualityPolicyPrefill(policy);
    QVBoxLayout *column = readinessDialogColumn(this);
    // Children are parented to the scrolled content, so that they move with it rather than lie
    // fixed on the dialog.
    QWidget *content = column->parentWidget();
    column->addWidget(readinessDialogTitleRow(QStringLiteral("verified_user"), QStringLiteral("Quality Policy"), content));
    column->addWidget(Kit::text(QStringLiteral("Define the quality acceptance thresholds used for every produce intake at "
                                               "this facility."),
                                {13, 400, QColor::fromRgba(kReadinessDialogMuted)}, content, Kit::TextLook::plain));
    column->addWidget(readinessDialogSection(QStringLiteral("MOISTURE CONTENT LIMITS"), content));
    // Both halves get a stretch of 1, so the minimum and the maximum share the line equally.
    auto *moisture = Kit::row(nullptr, 12);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    m_minimum = readinessDialogField(left, content, QStringLiteral("qualityPolicyMinimum"), QStringLiteral("Min Moisture"),
                                   prefill.minimum, QStringLiteral("%"));
    m_maximum = readinessDialogField(right, content, QStringLiteral("qualityPolicyMaximum"), QStringLiteral("Max Moisture"),
                                   prefill.maximum, QStringLiteral("%"));
    moisture->addLayout(left, 1);
    moisture->addLayout(right, 1);
    column->addLayout(moisture);
    column->addWidget(readinessDialogSection(QStringLiteral("FOREIGN MATTER LIMIT"), content));
    m_foreignMatter = readinessDialogField(column, content, QStringLiteral("qualityPolicyForeignMatter"),
                                         QStringLiteral("Max Foreign Matter"), prefill.foreignMatter, QStringLiteral("%"));
    column->addWidget(readinessDialogSection(QStringLiteral("RECEIPT WEIGHT VARIANCE"), content));
    m_variance = readinessDialogField(column, content, QStringLiteral("qualityPolicyVariance"), QStringLiteral("Max Receipt Variance"),
                                    prefill.variance, QStringLiteral("%"));
    QPushButton *cancel = nullptr;
    column->addWidget(readinessDialogButtons(&cancel, &m_activate, QStringLiteral("Activate Policy"), modal, content));
    m_activate->setObjectName(QStringLiteral("qualityPolicyActivate"));
    // The QPointer is tested at click time, since it becomes null by itself once the modal is
    // destroyed.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without an owner. The checks in readinessSettingsSave cover a dialog that closes in the
    // meantime.
    connect(m_activate, &QPushButton::clicked, this, [this] { activate(); });
    readinessDialogFit(this);
}

void QualityPolicyDialog::setModal(ResponsiveModal *modal)
{
    m_modal = modal;
}

// Parses all four limits first and goes on only when each one gave a number and no save is under
// way.
QCoro::Task<> QualityPolicyDialog::activate()
{
    const std::optional<double> minimum = ReadinessRules::parseDecimal(m_minimum->text());
    const std::optional<double> maximum = ReadinessRules::parseDecimal(m_maximum->text());
    const std::optional<double> foreignMatter = ReadinessRules::parseDecimal(m_foreignMatter->text());
    const std::optional<double> variance = ReadinessRules::parseDecimal(m_variance->text());
    // An unreadable limit sends nothing; the typed values stay for the user to mend.
    if (!minimum || !maximum || !foreignMatter || !variance || m_saving)
        co_return;
    // A plain pointer is captured instead of reaching m_state through `this`, so the running call
    // does not depend on the dialog.
    AppState *state = &m_state;
    co_await readinessSettingsSave(this, m_saving, m_modal, m_onSaved, [=]() -> QCoro::Task<> {
        // The argument order differs from the order on the form, and since all four are doubles
        // the compiler would not notice a swap. With 8, 12.5, 2 and 5 typed from top to bottom,
        // the call passes 2, 12.5, 5 and 8.
        co_await state->activateGreenCoffeeQualityPolicy(*foreignMatter, *maximum, *variance, *minimum);
    });
}

QCoro::Task<> QualityPolicyDialog::open(QWidget *context, std::optional<QVariantMap> policy, AppState &state,
                                        std::function<void()> onSaved)
{
    co_await readinessSettingsShow<QualityPolicyDialog>(context, policy, state, onSaved);
}

// ---- AutoLottingDialog ----

AutoLottingDialog::AutoLottingDialog(QVariantMap rule, AppState &state, std::function<void()> onSaved, ResponsiveModal *modal,
                                     QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onSaved(std::move(onSaved))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("autoLottingDialog"));
    const ReadinessRules::AutoLottingPrefill prefill = ReadinessRules::autoLottingPrefill(rule);
    QVBoxLayout *column = readinessDialogColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(readinessDialogTitleRow(QStringLiteral("auto_awesome"), QStringLiteral("Automatic Lotting"), content));
    column->addWidget(Kit::text(QStringLiteral("Accepted batches are grouped by crop type, variety, grade, quality policy, "
                                               "and storage location."),
                                {13, 400, QColor::fromRgba(kReadinessDialogMuted)}, content, Kit::TextLook::plain));

    m_enabledFrame = new QFrame(content);
    // applyEnabled() styles the frame through a selector with this exact name; renaming it here
    // alone would lose the background and border.
    m_enabledFrame->setObjectName(QStringLiteral("autoLottingEnabledFrame"));
    auto *framed = Kit::row(m_enabledFrame, {14, 10, 14, 10});
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(Kit::text(QStringLiteral("Auto-Assign Batches"), {14, 700, QColor::fromRgba(kReadinessDialogText)},
                               m_enabledFrame, Kit::TextLook::plain));
    texts->addWidget(Kit::text(QStringLiteral("Group incoming batches automatically"),
                               {12, 400, QColor::fromRgba(kReadinessDialogMuted)}, m_enabledFrame, Kit::TextLook::plain));
    framed->addLayout(texts, 1);
    m_enabled = new ReadinessSwitch(m_enabledFrame);
    m_enabled->setObjectName(QStringLiteral("autoLottingEnabled"));
    m_enabled->setChecked(prefill.enabled);
    framed->addWidget(m_enabled, 0, Qt::AlignVCenter);
    column->addWidget(m_enabledFrame);

    column->addWidget(readinessDialogSection(QStringLiteral("TARGET LOT WEIGHT"), content));
    m_target = readinessDialogField(column, content, QStringLiteral("autoLottingTarget"), QStringLiteral("Target weight"),
                                  prefill.target, QStringLiteral("kg"));

    auto *cycle = new QHBoxLayout;
    auto *cycleTexts = Kit::column(nullptr, 2);
    cycleTexts->addWidget(Kit::text(QStringLiteral("Daily Lot Cycle"), {14, 700, QColor::fromRgba(kReadinessDialogText)},
                                    content, Kit::TextLook::plain));
    cycleTexts->addWidget(Kit::text(QStringLiteral("Start a new shipment lot every calendar day"),
                                    {12, 400, QColor::fromRgba(kReadinessDialogMuted)}, content, Kit::TextLook::plain));
    cycle->addLayout(cycleTexts, 1);
    m_dailyCycle = new ReadinessSwitch(content);
    m_dailyCycle->setObjectName(QStringLiteral("autoLottingDailyCycle"));
    m_dailyCycle->setChecked(prefill.dailyCycle);
    cycle->addWidget(m_dailyCycle, 0, Qt::AlignVCenter);
    column->addLayout(cycle);

    QPushButton *cancel = nullptr;
    column->addWidget(readinessDialogButtons(&cancel, &m_save, QStringLiteral("Save Settings"), modal, content));
    m_save->setObjectName(QStringLiteral("autoLottingSave"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    // Connected after setChecked() above, so the prefilled state raises no call; the direct
    // applyEnabled() below covers it.
    connect(m_enabled, &QAbstractButton::toggled, this, [this] { applyEnabled(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Sets the first look and the enabled state of the fields. It needs the target field and the
    // cycle switch, so it comes after both are built.
    applyEnabled();
    readinessDialogFit(this);
}

void AutoLottingDialog::setModal(ResponsiveModal *modal)
{
    m_modal = modal;
}

void AutoLottingDialog::applyEnabled()
{
    const bool on = m_enabled->isChecked();
    // While automatic assignment is off the target and cycle keep their values but rest.
    m_target->setEnabled(on);
    m_dailyCycle->setEnabled(on);
    // The selector names the frame itself, so the border and background do not spread to the
    // labels inside it.
    m_enabledFrame->setStyleSheet(
        on ? AppTheme::sheet(QStringLiteral("QFrame#autoLottingEnabledFrame { background: %green50; border: 1px solid %green300; border-radius: 12px; }"))
           : AppTheme::sheet(QStringLiteral("QFrame#autoLottingEnabledFrame { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }")));
}

QCoro::Task<> AutoLottingDialog::save()
{
    // Checked before the parsing, so clicks during a running save do not raise the notice about
    // the target either.
    if (m_saving)
        co_return;
    const std::optional<double> target = ReadinessRules::parseDecimal(m_target->text());
    // An unreadable text, 0 and -5 are all refused, while 0.5 passes.
    if (!target || *target <= 0) {
        Kit::colouredNotice(this, QStringLiteral("Enter a positive target lot weight."), AppTheme::Color::dangerText);
        co_return;
    }
    AppState *state = &m_state;
    // Both switches are read before the wait, so flipping one during the save does not change what
    // is sent.
    const bool enabled = m_enabled->isChecked();
    const bool dailyCycle = m_dailyCycle->isChecked();
    co_await readinessSettingsSave(this, m_saving, m_modal, m_onSaved, [=]() -> QCoro::Task<> {
        // The daily cycle comes before the enabled flag. Both are bools, so swapping them would
        // still compile.
        co_await state->configureFacilityAutoLotting(dailyCycle, enabled, *target);
    });
}

QCoro::Task<> AutoLottingDialog::open(QWidget *context, QVariantMap rule, AppState &state, std::function<void()> onSaved)
{
    co_await readinessSettingsShow<AutoLottingDialog>(context, rule, state, onSaved);
}

// ---- ReadinessFormDialog ----

ReadinessFormDialog::ReadinessFormDialog(const QString &confirmCaption, ResponsiveModal *owner, QWidget *parent)
    : QWidget(parent)
    , modal(owner)
    , m_confirmCaption(confirmCaption)
{
    setObjectName(QStringLiteral("readinessFormDialog"));
    auto *column = Kit::column(this, {24, 4, 24, 20}, 12);
    // The fields have a layout of their own above the button row, so whatever is added after
    // construction still lands above the buttons.
    m_fields = Kit::column(nullptr, 10);
    column->addLayout(m_fields);
    column->addWidget(readinessDialogButtons(&m_cancel, &m_confirm, confirmCaption, owner, this));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (modal)
            modal->dismiss();
    });
    // onConfirm is looked up at each click, so it can be set after the form is built; while it is
    // empty the button does nothing.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_busy && onConfirm)
            onConfirm();
    });
}

QLineEdit *ReadinessFormDialog::addField(const QString &objectName, const QString &label, const QString &text, bool decimal)
{
    Kit::LabelledEdit field = Kit::labelledEdit(this, objectName, label, text);
    if (decimal)
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_fields->addWidget(field.box);
    return field.edit;
}

QComboBox *ReadinessFormDialog::addChoice(const QString &objectName, const QString &label,
                                          const QList<QPair<QString, QString>> &options, const QString &current)
{
    // Splits the pairs in two: the list keeps the order of the options, the hash finds the text
    // for a code. If a code occurs twice, the later text is shown for both entries.
    QStringList codes;
    QHash<QString, QString> shown;
    for (const auto &option : options) {
        codes.append(option.first);
        shown.insert(option.first, option.second);
    }
    // The lambda holds its own copy of the hash, so it stays valid after this method returns. A
    // code that is not in the hash gives an empty text.
    Kit::LabelledCombo choice =
        Kit::labelledCombo(this, objectName, label, codes, [shown](const QString &code) { return shown.value(code); }, current);
    m_fields->addWidget(choice.box);
    return choice.combo;
}

QLabel *ReadinessFormDialog::addNote(const QString &text, const QString &objectName)
{
    QLabel *note = Kit::text(text, {13, 400, QColor::fromRgba(kReadinessDialogMuted)}, this, Kit::TextLook::plain);
    if (!objectName.isEmpty())
        note->setObjectName(objectName);
    m_fields->addWidget(note);
    return note;
}

// Searches for the fields on each call, so those added later are covered too. Ending the busy
// state enables every field, so a caller that wants one to stay disabled must disable it again.
void ReadinessFormDialog::setBusy(bool busy, const QString &busyCaption)
{
    m_busy = busy;
    for (QLineEdit *field : findChildren<QLineEdit *>())
        field->setEnabled(!busy);
    for (QComboBox *choice : findChildren<QComboBox *>())
        choice->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_confirm->setEnabled(!busy);
    // The stored caption comes back when the work ends, and `busyCaption` is ignored then.
    m_confirm->setText(buttonCaption(busy ? busyCaption : m_confirmCaption));
}

// Closes with true, the value that runReadinessForm turns into its own true result.
void ReadinessFormDialog::confirmClose()
{
    if (modal)
        modal->closeWith(QVariant(true));
}

// The parameters are taken by value because the coroutine outlives the caller's temporaries while
// the modal is open.
QCoro::Task<bool> runReadinessForm(QWidget *context, QString title, QString confirmCaption,
                                   std::function<void(ReadinessFormDialog *)> build)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(title, QString(), 480);
    ResponsiveModal::BodyBuilder body = [confirmCaption, build](ResponsiveModal *modal) -> QWidget * {
        auto *form = new ReadinessFormDialog(confirmCaption, modal);
        form->modal = modal;
        if (build)
            build(form);
        // Comes after `build`, so the form is handed over with its fields and first values in
        // place.
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // An empty optional gives false without being read; a value counts as confirmed only when it
    // converts to true.
    co_return closed.has_value() && closed->toBool();
}
