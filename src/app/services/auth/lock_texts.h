#pragma once

#include <QtCore/QString>

// The lock dialogs' sentences. A locked account comes back with its PIN, and with a
// fingerprint only where this machine can run a fingerprint check: where it cannot, the
// fingerprint is not named.
namespace LockTexts {

inline QString lockAppReturn(bool fingerprintCheck)
{
    return fingerprintCheck ? QStringLiteral("Lock this app. You can return with your PIN or fingerprint.")
                            : QStringLiteral("Lock this app. You can return with your PIN.");
}

inline QString lockKeepsAccount(bool fingerprintCheck)
{
    return (fingerprintCheck ? QStringLiteral("Locking keeps this account available for PIN or fingerprint unlock. ")
                             : QStringLiteral("Locking keeps this account available for PIN unlock. "))
           + QStringLiteral("Signing out removes this device session and requires SMS next time.");
}

} // namespace LockTexts
