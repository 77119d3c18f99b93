/*
 * Supplies the installed biometric layer or, failing that, a shared fallback that answers false to
 * both queries and throws on authentication.
 */
#include "platform/biometric_auth.h"

#include "platform/platform_registry.h"

BiometricAuth &BiometricAuth::current()
{
    if (BiometricAuth *installed = PlatformRegistry::find<BiometricAuth>())
        return *installed;
    static UnavailableBiometricAuth unavailable;
    return unavailable;
}

QCoro::Task<bool> UnavailableBiometricAuth::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<bool> UnavailableBiometricAuth::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> UnavailableBiometricAuth::authenticate(BiometricPrompt)
{
    // The co_return below is unreachable but makes this a coroutine, so the error surfaces when
    // the task is awaited, not at the call.
    throw BiometricError(QStringLiteral("NotAvailable"), QStringLiteral("Biometrics are not available on this device."));
    co_return false;
}
