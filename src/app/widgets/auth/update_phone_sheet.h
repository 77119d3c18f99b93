#pragma once

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class AppState;
class AuthErrorAlert;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ResendCountdown;

// Moves a signed-in account to a new phone number: step 1 proves the identity (the PIN,
// and for farmers the ID document too) and sends a code to the new phone; step 2 checks
// the code and completes the change through AppState.
class UpdatePhoneSheet : public QWidget
{
    Q_OBJECT
public:
    UpdatePhoneSheet(AppState &state, bool usesFarmerKycPhoneUpdate, QWidget *parent = nullptr);
    ~UpdatePhoneSheet() override;

    static void open(QWidget *context, AppState &state, bool usesFarmerKycPhoneUpdate);
    static QCoro::Task<bool> showModal(QWidget *context, AppState &state, bool usesFarmerKycPhoneUpdate);

    // The new phone: one leading "0" dropped from the trimmed number, the code in front.
    static QString composeNewPhone(const QString &countryCode, const QString &number);

    int step() const { return m_step; }
    QString errorMessage() const { return m_error; }
    int resendSeconds() const;
    QString selectedIdType() const;

    QCoro::Task<> submitStep1();
    QCoro::Task<> submitStep2();
    void close();

Q_SIGNALS:
    void completed();

private:
    void refresh();
    void run(QCoro::Task<> task);

    AppState &m_state;
    bool m_farmer;
    int m_step = 1;
    bool m_loading = false;
    bool m_closed = false;
    QString m_error;
    ResendCountdown *m_countdown = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_line = nullptr;
    AuthErrorAlert *m_alert = nullptr;
    QStackedWidget *m_steps = nullptr;
    QComboBox *m_idType = nullptr;
    QLineEdit *m_idNumber = nullptr;
    QLineEdit *m_pin = nullptr;
    QComboBox *m_country = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_resend = nullptr;
    QLabel *m_resendLabel = nullptr;
    QPushButton *m_verify = nullptr;
    std::vector<QCoro::Task<>> m_tasks;
};
