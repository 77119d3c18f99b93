#pragma once

#include "widgets/auth/account_sheet.h"

#include <memory>

class AppState;
class QLineEdit;
class QPushButton;

// Replaces the security PIN of a signed-in user: the registered phone gets an SMS code,
// the code is checked, the new PIN is typed twice. The account work is done by AppState;
// the sheet checks shapes and shows results. Leaving it before the reset completed puts
// the session's identity back as it was.
class ChangePinSheet : public AccountSheet
{
    Q_OBJECT
public:
    ChangePinSheet(AppState &state, QWidget *parent = nullptr);
    ~ChangePinSheet() override;

    // Opens the sheet over `context`'s window (a bottom sheet on narrow windows) and
    // returns at once.
    static void open(QWidget *context, AppState &state);
    // The same, waiting until it closed: true after a completed reset.
    static QCoro::Task<bool> showModal(QWidget *context, AppState &state);

    // Whether the last call of the reset runs or has succeeded, and whether the sheet was
    // closed; shared with the code that hosts the sheet.
    struct ResetProgress {
        bool submitted = false;
        bool closed = false;
    };
    std::shared_ptr<ResetProgress> progress() const { return m_progress; }

    QCoro::Task<> submitStep1();
    QCoro::Task<> submitStep2();
    QCoro::Task<> submitStep3();

    // The sheet was dismissed without completing: the session keeps its identity.
    void abandon();

private:
    void refresh() override;

    std::shared_ptr<ResetProgress> m_progress = std::make_shared<ResetProgress>();
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_newPin = nullptr;
    QLineEdit *m_confirmPin = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_save = nullptr;
};
