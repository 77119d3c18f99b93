#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class AuthErrorAlert;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ResendCountdown;

// Replaces the security PIN of a signed-in user: the registered phone gets an SMS code,
// the code is checked, the new PIN is typed twice. The account work is done by AppState;
// the sheet checks shapes and shows results. Leaving it before the reset completed puts
// the session's identity back as it was.
class ChangePinSheet : public QWidget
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

    int step() const { return m_step; }
    QString errorMessage() const { return m_error; }
    bool isLoading() const { return m_loading; }
    int resendSeconds() const;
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

Q_SIGNALS:
    // The reset completed; the host closes the sheet.
    void completed();

private:
    void refresh();
    void run(QCoro::Task<> task);

    AppState &m_state;
    int m_step = 1;
    bool m_loading = false;
    bool m_closed = false;
    std::shared_ptr<ResetProgress> m_progress = std::make_shared<ResetProgress>();
    QString m_error;
    ResendCountdown *m_countdown = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_line = nullptr;
    AuthErrorAlert *m_alert = nullptr;
    QStackedWidget *m_steps = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_newPin = nullptr;
    QLineEdit *m_confirmPin = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_resend = nullptr;
    QLabel *m_resendLabel = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_save = nullptr;
    std::vector<QCoro::Task<>> m_tasks;
};
