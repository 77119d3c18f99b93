#pragma once

#include "widgets/modal_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;

// Asks for the account PIN after a passed fingerprint check. It only collects the text:
// "Unlock" or Enter hands back what was typed (up to 4 characters, as typed), "Cancel"
// hands back nothing. Tapping outside does not close it; its close button is "Cancel".
class LanguageAuthScreenPinConfirmationDialog : public ModalDialog
{
    Q_OBJECT
public:
    explicit LanguageAuthScreenPinConfirmationDialog(QWidget *parent = nullptr);

    QLineEdit *pinInput() const { return m_pin; }
    std::optional<QString> answer() const { return m_answer; }

    // Opens the dialog over `parent` and waits for its answer without a nested event loop.
    static QCoro::Task<std::optional<QString>> ask(QWidget *parent);

    void submit();

private:
    QLineEdit *m_pin = nullptr;
    std::optional<QString> m_answer;
};
