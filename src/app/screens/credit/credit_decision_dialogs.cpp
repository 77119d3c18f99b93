/*
 * Builds the small forms that ask for a decision on a credit request: a text, added fields, an
 * error line and two buttons inside a modal. `open` hands the form back to the caller at once,
 * while `ask` waits for the modal to close and answers yes or no. Confirming does not close
 * anything: it emits `confirmed`, and the handler checks the input, shows a problem with
 * `setError`, locks the form with `setBusy` during work and ends it with `close`. Steps that
 * change the form's height end in `fitModal`, so the modal follows its content.
 */
#include "screens/credit/credit_decision_dialogs.h"

#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QColor kDecisionInk(AppTheme::Palette::slate900);
const QColor kDecisionMuted(AppTheme::Palette::slate600);

// A dialog at every width, left only by its own buttons: no close cross beside "Cancel".
ResponsiveModalOptions creditDecisionOptions(const QString &title, const QString &icon)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(title, icon, 480);
    options.alwaysDialog = true;
    options.closeButton = false;
    return options;
}

} // namespace

// The builder runs inside `DesktopModalHelper::open` and leaves the form in a local captured by
// reference; the result stays null if the builder is not run. The form is a child of the modal, so
// the pointer must not be used once the modal is gone.
CreditDecisionForm *CreditDecisionForm::open(QWidget *context, const QString &title, const QString &icon,
                                             const std::function<CreditDecisionForm *(ResponsiveModal *)> &make)
{
    const ResponsiveModalOptions options = creditDecisionOptions(title, icon);
    CreditDecisionForm *form = nullptr;
    ResponsiveModal *modal = DesktopModalHelper::open(context, [&](ResponsiveModal *m) -> QWidget * {
        form = make(m);
        return form;
    }, options);
    // Fields added by `make` asked for a refit before the modal had been given the form, so it is
    // fitted once more here.
    if (modal)
        modal->refit();
    return form;
}

// The strings and `make` are taken by value because the coroutine outlives the call that started
// it; references to the caller's temporaries would dangle after the first suspension.
QCoro::Task<bool> CreditDecisionForm::ask(QWidget *context, QString title, QString icon,
                                          std::function<CreditDecisionForm *(ResponsiveModal *)> make)
{
    const ResponsiveModalOptions options = creditDecisionOptions(title, icon);
    // A named builder: no temporaries in the awaited call's arguments.
    const ResponsiveModal::BodyBuilder body = [make](ResponsiveModal *modal) -> QWidget * { return make(modal); };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // Only closing with true counts as yes. Cancelling, or closing without any answer, gives
    // false.
    co_return answer && answer->toBool();
}

// `m_confirm` and `m_fields` must exist before any field is added, since the add methods connect
// to the one and insert into the other; creating both here guarantees that.
CreditDecisionForm::CreditDecisionForm(const QString &objectName, const QString &text, const QString &confirmLabel,
                                       const QColor &confirmColour, ResponsiveModal *modal)
    : QWidget(modal)
    , m_modal(modal)
{
    setObjectName(objectName);
    auto *column = Kit::column(this, {20, 4, 20, 20}, 10);
    if (!text.isEmpty())
        column->addWidget(Kit::text(text, {14, 500, kDecisionMuted}, this, Kit::TextLook::measured));
    // A nested column reserves the place of the fields, so those added later still land above the
    // error line and the buttons.
    m_fields = Kit::column(nullptr, 8);
    column->addLayout(m_fields);
    m_error = Kit::errorLine(objectName + QStringLiteral("Error"), this);
    column->addWidget(m_error);

    auto *buttons = Kit::row(nullptr, 10);
    buttons->addStretch(1);
    QPushButton *cancel = Kit::outlineButton(QStringLiteral("Cancel"), kDecisionMuted, this);
    cancel->setObjectName(objectName + QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
    m_confirm = Kit::solidButton(confirmLabel, this);
    m_confirm->setObjectName(objectName + QStringLiteral("Confirm"));
    // The confirm colour is set by swapping the green in the button's own style sheet, which keeps
    // the rest of its look. If the sheet does not contain that green, the replacement changes
    // nothing.
    m_confirm->setStyleSheet(m_confirm->styleSheet().replace(AppTheme::sheet(QStringLiteral("%green700")), confirmColour.name()));
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_confirm->isEnabled())
            Q_EMIT confirmed();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
}

// `textEdited` fires for typing but not for `setText`, so a field filled from code neither clears
// the error nor keeps the dialog from being dismissed. Enter clicks the confirm button, which does
// nothing while `setBusy` has it disabled.
QLineEdit *CreditDecisionForm::addLineField(const QString &label, const QString &hint, const QString &objectName)
{
    if (!label.isEmpty())
        m_fields->addWidget(Kit::text(label, {13, 700, kDecisionInk}, this, Kit::TextLook::measured));
    QLineEdit *edit = Kit::lineField(hint, objectName, this);
    connect(edit, &QLineEdit::textEdited, this, [this] {
        setError(QString());
        keepEntered();
    });
    connect(edit, &QLineEdit::returnPressed, m_confirm, &QPushButton::click);
    m_fields->addWidget(edit);
    fitModal();
    return edit;
}

// `textChanged` also fires when code sets the text, so unlike in a line field, filling this one
// from code counts as something entered.
QPlainTextEdit *CreditDecisionForm::addTextArea(const QString &label, const QString &hint, const QString &objectName,
                                                int lines)
{
    if (!label.isEmpty())
        m_fields->addWidget(Kit::text(label, {13, 700, kDecisionInk}, this, Kit::TextLook::measured));
    auto *edit = new QPlainTextEdit(this);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // Tab moves on to the next field instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    const int lineHeight = edit->fontMetrics().lineSpacing();
    // Room for `lines` rows plus 28 px around them: 3 lines at a spacing of 17 px give 79 px.
    edit->setFixedHeight(lineHeight * lines + 28);
    connect(edit, &QPlainTextEdit::textChanged, this, [this] {
        setError(QString());
        keepEntered();
    });
    m_fields->addWidget(edit);
    fitModal();
    return edit;
}

// If `current` is not among `items`, the box stays on the first one. `activated` fires only for a
// pick by the user, so the preset choice does not count as entered.
QComboBox *CreditDecisionForm::addChoice(const QString &label, const QStringList &items, const QString &current,
                                         const QString &objectName)
{
    m_fields->addWidget(Kit::text(label, {13, 700, kDecisionInk}, this, Kit::TextLook::measured));
    auto *box = new QComboBox(this);
    box->setObjectName(objectName);
    box->addItems(items);
    box->setCurrentText(current);
    box->setMinimumHeight(40);
    connect(box, &QComboBox::activated, this, [this] { keepEntered(); });
    m_fields->addWidget(box);
    fitModal();
    return box;
}

// Notes share the column with the fields and appear in the order of the calls.
QLabel *CreditDecisionForm::addNote(const QString &text, const QColor &colour, const QString &objectName)
{
    QLabel *note = Kit::text(text, {13, 700, colour}, this, Kit::TextLook::measured);
    note->setObjectName(objectName);
    m_fields->addWidget(note);
    fitModal();
    return note;
}

// Asks `isHidden` rather than `isVisible`, which would also be false while the dialog itself is
// not on screen.
QString CreditDecisionForm::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// An empty text clears the error and hides its line, so it takes no space. The fields call it that
// way on each edit, and a message goes away as soon as the user starts correcting.
void CreditDecisionForm::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    fitModal();
}

void CreditDecisionForm::keepEntered()
{
    // Once something is entered, a press beside the dialog or Escape no longer closes it.
    if (m_modal)
        m_modal->setDismissible(false);
}

// The layout is activated first so that pending changes, such as a new field or a hidden error
// line, are in the size the modal then fits itself to.
void CreditDecisionForm::fitModal()
{
    if (layout())
        layout()->activate();
    if (m_modal)
        m_modal->refit();
}

// Needs a matching call with false after a failed attempt, or the button stays disabled and the
// modal locked; `close` lifts the lock itself.
void CreditDecisionForm::setBusy(bool busy)
{
    m_confirm->setEnabled(!busy);
    if (m_modal)
        m_modal->setLocked(busy);
}

// The lock is lifted before closing, so a handler can close straight after its work without
// calling `setBusy(false)`. `accepted` becomes the answer `ask` returns.
void CreditDecisionForm::close(bool accepted)
{
    if (!m_modal)
        return;
    m_modal->setLocked(false);
    m_modal->closeWith(accepted);
}
