#pragma once

#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppState;
namespace Kit {
class BusyButton;
}

// The body of "Invite Facility Member": name, mobile number and facility role, with
// "Send Invitation" enabled once the name has 2 characters and the phone 9 digits. It
// sends the invitation itself; a failure shows in its banner and goes to `onFailure`
// while the entries stay for another try.
class FacilityStaffInviteForm : public QWidget
{
    Q_OBJECT
public:
    FacilityStaffInviteForm(AppState &state, std::function<void(std::exception_ptr)> onFailure, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QComboBox *roleField() const { return m_role; }
    QString selectedRole() const;
    bool isSending() const { return m_sending; }
    void send();

Q_SIGNALS:
    void invited();
    void cancelled();
    // The person typed a name or phone or chose a role.
    void edited();

private:
    QCoro::Task<> runSend(QString name, QString phone, QString role);
    void entriesChanged();
    void setSending(bool sending);
    void setError(const std::optional<QString> &text);

    AppState &m_state;
    std::function<void(std::exception_ptr)> m_onFailure;
    bool m_sending = false;
    QFrame *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QComboBox *m_role = nullptr;
    Kit::BusyButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Opens the form over `context` (name empty, phone "+254", role receiver) and answers
// true once an invitation was created; false or none when it was left otherwise.
QCoro::Task<bool> showFacilityStaffInviteDialog(QWidget *context, AppState &state,
                                                std::function<void(std::exception_ptr)> onFailure);
