#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>

class AppState;
class QLabel;
class QLineEdit;
class ResponsiveModal;

// The operator's security check before a product is deleted: a summary of the product,
// the hidden four-digit PIN and an optional reason. A right PIN closes the dialog and then
// hands the trimmed reason to the confirm action; a wrong one keeps the dialog open with
// an error under the PIN.
class PinConfirmationDialog : public QWidget
{
    Q_OBJECT
public:
    using ConfirmAction = std::function<void(const QString &reason)>;

    static PinConfirmationDialog *open(QWidget *context, AppState &state, const QString &productName, const QString &category,
                                       qint64 currentStock, ConfirmAction onConfirm);

    PinConfirmationDialog(AppState &state, const QString &productName, const QString &category, qint64 currentStock,
                          ConfirmAction onConfirm, ResponsiveModal *modal);

    QLineEdit *pinField() const { return m_pin; }
    QLineEdit *reasonField() const { return m_reason; }
    QString errorText() const;

    void validateAndConfirm();

private:
    void setError(const QString &text);

    AppState &m_state;
    ConfirmAction m_onConfirm;
    QPointer<ResponsiveModal> m_modal;
    QLineEdit *m_pin = nullptr;
    QLineEdit *m_reason = nullptr;
    QLabel *m_error = nullptr;
};
