#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppState;
class AuthErrorAlert;
class ResendCountdown;

// What the account sheets (change PIN, update phone) share: the header with its icon and
// title, the line that explains the step, the error alert and one page per step; the SMS
// code step with its resend row; the busy state of the step's call and the tasks it runs.
class AccountSheet : public QWidget
{
    Q_OBJECT
public:
    ~AccountSheet() override;

    int step() const { return m_step; }
    QString errorMessage() const { return m_error; }
    bool isLoading() const { return m_loading; }
    int resendSeconds() const;

    // Shows the parts of the form the modal took: a close button in the centred dialog,
    // the drag handle on the bottom sheet.
    void fitToForm(bool dialog);

Q_SIGNALS:
    // The sheet's work completed; the host closes it.
    void completed();
    // The close button was pressed; the host closes the modal without a value.
    void closeRequested();

protected:
    AccountSheet(AppState &state, const QString &objectName, int headerGlyph, QWidget *parent);

    // The page of the next step; its column has no margins.
    QVBoxLayout *addStep();
    // The SMS code step: the 6-digit field named `codeFieldName` and the resend row, whose
    // button runs `resend`. The caller adds the step's main button below.
    QVBoxLayout *addCodeStep(const QString &codeFieldName, std::function<QCoro::Task<>()> resend);

    // Redraws what the frame owns: title, step line, alert, current page, resend row.
    void refreshFrame(const QString &title, const QString &line);
    // Each sheet redraws its own buttons too; the frame calls this on every change.
    virtual void refresh() = 0;

    // Input refused before anything was called.
    void refuse(const QString &message);
    // The step's call starts: busy, the alert cleared.
    void beginCall();
    // The call that sends the SMS code ended: its failure shown, or the code step opened
    // with the resend countdown running.
    void endCodeRequest(const std::optional<QString> &failure);
    // The step's last call ended: its failure shown, or the sheet's work completed.
    void endLastCall(const std::optional<QString> &failure);
    // The typed code; none (and the refusal shown) while it is shorter than six digits.
    std::optional<QString> enteredCode();
    // Keeps `task` running as long as the sheet lives.
    void run(QCoro::Task<> task);
    // No call may change the sheet any more, and the countdown stops.
    void stop();

    AppState &m_state;
    // Null once the AppState is gone (a sheet may outlive it at shutdown): then the sheet
    // must not call it any more, not even from its destructor.
    QPointer<AppState> m_stateAlive;
    int m_step = 1;
    bool m_loading = false;
    bool m_closed = false;
    QString m_error;
    ResendCountdown *m_countdown = nullptr;

private:
    QLineEdit *m_code = nullptr;
    int m_codeStep = 0;
    QLabel *m_title = nullptr;
    QLabel *m_line = nullptr;
    AuthErrorAlert *m_alert = nullptr;
    QStackedWidget *m_steps = nullptr;
    QPushButton *m_resend = nullptr;
    QLabel *m_resendLabel = nullptr;
    std::vector<QCoro::Task<>> m_tasks;
};
