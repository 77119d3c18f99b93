#pragma once

#include <QtWidgets/QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

// A labelled phone input with the country-code drop-down inside the field before the
// text, and room for a validation message under it.
class PhoneNumberField : public QWidget
{
    Q_OBJECT
public:
    // The height of every single-line field of the sign-in and account screens.
    static constexpr int kFieldHeight = 48;

    PhoneNumberField(const QString &label, const QString &hint, const QString &countryCode,
                     QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QComboBox *countryBox() const { return m_country; }
    QString countryCode() const;
    void setCountryCode(const QString &code);
    void setErrorText(const QString &text);
    QString errorText() const;

Q_SIGNALS:
    void countryChanged(const QString &code);

private:
    QComboBox *m_country = nullptr;
    QLineEdit *m_input = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_box = nullptr;
};
