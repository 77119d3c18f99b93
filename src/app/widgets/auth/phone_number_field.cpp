/*
 * Builds a labelled phone row out of a country-code drop-down and a text input that share one
 * styled frame, with an error label below that stays hidden while empty. The constructor wires
 * everything: a change of country leaves as countryChanged(), and the user's edits of the number
 * take a shown error away. setErrorText() is the single path for errors, so the label's text, its
 * visibility and the frame's red border change together. The number itself is read and set through
 * input().
 */
#include "widgets/auth/phone_number_field.h"

#include "theme/app_theme.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_countries.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

PhoneNumberField::PhoneNumberField(const QString &label, const QString &hint, const QString &countryCode,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phoneNumberField"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 6);
    column->addWidget(AuthControls::fieldLabel(label, this));

    auto *field = new QFrame(this);
    field->setObjectName(QStringLiteral("phoneFieldBox"));
    // One field among the others: the same height as a text field, the same red border
    // in error; the code picker inside it shows its arrow like every drop-down.
    field->setProperty("kvFieldBox", true);
    field->setFixedHeight(kFieldHeight);
    // The rules are tied to the frame's object name, so they reach only this box and the input and
    // drop-down inside it. The inner borders are removed, also on focus, which leaves the frame's
    // border as the only one; %1 becomes the theme's error colour.
    field->setStyleSheet(QStringLiteral(
        "QFrame#phoneFieldBox { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 16px; }"
        "QFrame#phoneFieldBox[kvError=\"true\"] { border: 1px solid %1; }"
        "QFrame#phoneFieldBox QLineEdit { border: none; background: transparent; padding: 0 8px; min-height: 0; }"
        "QFrame#phoneFieldBox QLineEdit:focus { border: none; padding: 0 8px; }"
        "QFrame#phoneFieldBox QComboBox { border: none; background: transparent; font-weight: 700;"
        " padding: 0 26px 0 6px; min-height: 0; }"
        "QFrame#phoneFieldBox QComboBox:focus { border: none; padding: 0 26px 0 6px; }"
        "QFrame#phoneFieldBox QComboBox::drop-down { width: 24px; }")
                             .arg(AppTheme::cssColor(AppTheme::Color::error)));
    m_box = field;
    auto *row = Kit::row(field, {8, 0, 8, 0}, 6);

    m_country = new QComboBox(field);
    m_country->setObjectName(QStringLiteral("countryCodeBox"));
    m_country->addItems(AuthLists::countryCodes());
    // Runs after the list is filled, because the code is looked up among its items, and before the
    // connect below, so the starting code does not emit countryChanged().
    setCountryCode(countryCode);
    row->addWidget(m_country);

    auto *divider = new QFrame(field);
    divider->setFixedSize(1, 26);
    divider->setStyleSheet(QStringLiteral("background: #CBD5E1; border: none;"));
    row->addWidget(divider);

    m_input = new QLineEdit(field);
    m_input->setObjectName(QStringLiteral("phoneInput"));
    m_input->setPlaceholderText(hint);
    m_input->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    row->addWidget(m_input, 1);
    column->addWidget(field);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("phoneFieldError"));
    AppTheme::setRole(m_error, AppTheme::Role::errorText);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    connect(m_country, &QComboBox::currentTextChanged, this, &PhoneNumberField::countryChanged);
    // The message is about the number as it was: editing it clears the message.
    connect(m_input, &QLineEdit::textEdited, this, [this] {
        // isHidden() tells whether the label itself was hidden, so this also works while the whole
        // field is not on screen.
        if (!m_error->isHidden())
            setErrorText(QString());
    });
}

QString PhoneNumberField::countryCode() const
{
    return m_country->currentText();
}

void PhoneNumberField::setCountryCode(const QString &code)
{
    // A code that is not in the list gives -1 and leaves the selection alone. A different listed
    // code emits countryChanged(), just as a choice by the user does.
    const int index = m_country->findText(code);
    if (index >= 0 && index != m_country->currentIndex())
        m_country->setCurrentIndex(index);
}

void PhoneNumberField::setErrorText(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    AppTheme::setError(m_box, !text.isEmpty());
}

QString PhoneNumberField::errorText() const
{
    return m_error->text();
}
