#pragma once

#include "widgets/auth/account_sheet.h"

class AppState;
class QComboBox;
class QLineEdit;
class QPushButton;

// Moves a signed-in account to a new phone number: step 1 proves the identity (the PIN,
// and for farmers the ID document too) and sends a code to the new phone; step 2 checks
// the code and completes the change through AppState.
class UpdatePhoneSheet : public AccountSheet
{
    Q_OBJECT
public:
    UpdatePhoneSheet(AppState &state, bool usesFarmerKycPhoneUpdate, QWidget *parent = nullptr);
    ~UpdatePhoneSheet() override;

    static void open(QWidget *context, AppState &state, bool usesFarmerKycPhoneUpdate);
    static QCoro::Task<bool> showModal(QWidget *context, AppState &state, bool usesFarmerKycPhoneUpdate);

    // The new phone: one leading "0" dropped from the trimmed number, the code in front.
    static QString composeNewPhone(const QString &countryCode, const QString &number);

    QString selectedIdType() const;

    QCoro::Task<> submitStep1();
    QCoro::Task<> submitStep2();
    void close();

private:
    void refresh() override;

    bool m_farmer;
    QComboBox *m_idType = nullptr;
    QLineEdit *m_idNumber = nullptr;
    QLineEdit *m_pin = nullptr;
    QComboBox *m_country = nullptr;
    QLineEdit *m_phone = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_verify = nullptr;
};
