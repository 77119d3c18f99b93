#include "screens/auth/pin_confirmation_dialog.h"

#include "screens/auth/auth_page.h"
#include "widgets/auth/auth_controls.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

LanguageAuthScreenPinConfirmationDialog::LanguageAuthScreenPinConfirmationDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pinConfirmationDialog"));
    setWindowTitle(QStringLiteral("Confirm your PIN"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("Confirm your PIN"), this);
    heading->setObjectName(QStringLiteral("pinConfirmationTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: #0F172A;"));
    column->addWidget(heading);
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
    cancel->setAutoDefault(false);
    unlock->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(unlock);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_result.reset();
        done(QDialog::Rejected);
    });
    connect(unlock, &QPushButton::clicked, this, &LanguageAuthScreenPinConfirmationDialog::submit);
    connect(m_pin, &QLineEdit::returnPressed, this, &LanguageAuthScreenPinConfirmationDialog::submit);
    m_pin->setFocus();
}

void LanguageAuthScreenPinConfirmationDialog::submit()
{
    m_result = m_pin->text();
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<QString>> LanguageAuthScreenPinConfirmationDialog::ask(QWidget *parent)
{
    QPointer<LanguageAuthScreenPinConfirmationDialog> dialog(new LanguageAuthScreenPinConfirmationDialog(parent));
    dialog->open();
    dialog->m_pin->setFocus();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<QString> answer = dialog->m_result;
    dialog->deleteLater();
    co_return answer;
}
