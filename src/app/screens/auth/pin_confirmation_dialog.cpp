/*
 * Asks for the account PIN in a modal dialog and hands the typed text back to an awaiting caller.
 * ask() opens the dialog and waits; "Unlock" or Enter stores the text through submit(), while
 * "Cancel" leaves no answer. Either way the answer has to be set before the dialog closes, because
 * it is copied out at that moment.
 */
#include "screens/auth/pin_confirmation_dialog.h"

#include "screens/auth/auth_page.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/kit/kit_layout.h"

#include <memory>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

ResponsiveModalOptions pinConfirmationOptions()
{
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Confirm your PIN");
    options.titleIcon = QStringLiteral("lock");
    // Keeps the dialog from being dismissed from outside, so that it ends through one of its
    // buttons or Enter.
    options.isDismissible = false;
    // A small dialog at any width whose only ways out are "Cancel" and "Unlock".
    options.alwaysDialog = true;
    options.closeButton = false;
    options.desktopMaxWidth = 440;
    options.expandBody = false;
    return options;
}

} // namespace

LanguageAuthScreenPinConfirmationDialog::LanguageAuthScreenPinConfirmationDialog(QWidget *parent)
    : ModalDialog(parent, pinConfirmationOptions())
{
    setObjectName(QStringLiteral("pinConfirmationDialog"));
    auto *column = Kit::column(this, {24, 4, 24, 20}, 12);
    column->addWidget(AuthControls::fieldLabel(QStringLiteral("Account PIN"), this));
    m_pin = new QLineEdit(this);
    m_pin->setObjectName(QStringLiteral("pinConfirmationInput"));
    m_pin->setPlaceholderText(QStringLiteral("Enter your 4-digit PIN"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setMaxLength(4);
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    column->addWidget(m_pin);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = AuthPageParts::textButton(QStringLiteral("Cancel"), QStringLiteral("pinConfirmationCancel"), this);
    auto *unlock = AuthPageParts::filledButton(QStringLiteral("Unlock"), QStringLiteral("pinConfirmationUnlock"), this);
    unlock->setMinimumHeight(44);
    // With auto-default off, Enter in the field is handled by returnPressed alone and does not
    // also click one of the buttons.
    cancel->setAutoDefault(false);
    unlock->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(unlock);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_answer.reset();
        reject();
    });
    connect(unlock, &QPushButton::clicked, this, &LanguageAuthScreenPinConfirmationDialog::submit);
    connect(m_pin, &QLineEdit::returnPressed, this, &LanguageAuthScreenPinConfirmationDialog::submit);
    m_pin->setFocus();
}

void LanguageAuthScreenPinConfirmationDialog::submit()
{
    // Stored before accept(), whose finished signal makes ask() copy it. An empty field gives an
    // empty string, which is not the same as the missing value after "Cancel".
    m_answer = m_pin->text();
    accept();
}

QCoro::Task<std::optional<QString>> LanguageAuthScreenPinConfirmationDialog::ask(QWidget *parent)
{
    auto *dialog = new LanguageAuthScreenPinConfirmationDialog(parent);
    // The answer is kept as the dialog closes: it deletes itself once closed.
    auto answer = std::make_shared<std::optional<QString>>();
    // Connected before open() so that no close is missed. The handler and the coroutine share
    // ownership of the answer, so it stays valid whichever of them ends first.
    QObject::connect(dialog, &ModalDialog::finished, dialog, [dialog, answer] { *answer = dialog->m_answer; });
    dialog->open();
    dialog->m_pin->setFocus();
    co_await ModalDialog::waitFor(dialog);
    // Read from the shared copy, as the dialog must not be touched after the wait.
    co_return *answer;
}
