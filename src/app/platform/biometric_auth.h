#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// What a biometric check asks of the platform.
struct BiometricPrompt {
    QString localizedReason;
    bool useErrorDialogs = true;
    bool stickyAuth = true;           // survives the application going to the background
    bool sensitiveTransaction = true;
    bool biometricOnly = false;       // false: a device PIN or password is accepted too
};

// The platform's biometric (fingerprint) check. Failures of the platform are thrown as
// BiometricError; "no such hardware" is a BiometricError with code "NotAvailable".
class BiometricAuth
{
public:
    virtual ~BiometricAuth() = default;

    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // True when the person passed the check.
    virtual QCoro::Task<bool> authenticate(BiometricPrompt prompt) = 0;

    // The installed layer, or the "not available" one when none was installed.
    static BiometricAuth &current();
};

class BiometricError : public std::runtime_error
{
public:
    BiometricError(const QString &code, const QString &message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
        , m_code(code)
    {
    }
    QString code() const { return m_code; }

private:
    QString m_code;
};

// This machine has no biometric API: nothing can be checked and every check reports
// "not available".
class UnavailableBiometricAuth final : public BiometricAuth
{
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(BiometricPrompt prompt) override;
};
