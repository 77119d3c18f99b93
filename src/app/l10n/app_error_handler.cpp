#include "l10n/app_error_handler.h"

#include "utils/raw_error.h"

#include <QtCore/QLoggingCategory>

#include <initializer_list>

Q_LOGGING_CATEGORY(lcErrors, "kavendu.errors")

namespace {

// The geolocation service this client uses (QtPositioning).
const QString kGeolocationServiceName = QStringLiteral("qgeopositioninfosource");

bool containsAny(const QString &text, std::initializer_list<QLatin1String> needles)
{
    for (const QLatin1String &needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

QString lowerTypeName(ErrorKind kind)
{
    return errorTypeName(kind).toLower();
}

bool isNetworkError(const RawError &error, const QString &text)
{
    // Exact kinds first; wrapped and derived failures are caught by their texts below.
    if (error.kind() == ErrorKind::socket || error.kind() == ErrorKind::network)
        return true;
    if (error.kind() == ErrorKind::timeout)
        return true;
    if (text.contains(lowerTypeName(ErrorKind::socket)))
        return true;
    if (containsAny(text, {QLatin1String("failed host lookup"), QLatin1String("network_error"),
                           QLatin1String("connection refused"), QLatin1String("connection closed")}))
        return true;
    if (text.contains(lowerTypeName(ErrorKind::network)) || text.contains(lowerTypeName(ErrorKind::tlsHandshake)))
        return true;
    // The wording of the application's own online-only guards.
    return containsAny(text, {QLatin1String("requires a verified, online"),
                              QLatin1String("requires an approved exporter warehouse and an online"),
                              QLatin1String("requires an online"), QLatin1String("offline")});
}

bool isAuthError(const QString &text)
{
    if (text.contains(lowerTypeName(ErrorKind::auth)))
        return true;
    return containsAny(text, {QLatin1String("invalid login credentials"), QLatin1String("invalid credentials"),
                              QLatin1String("invalid pin"), QLatin1String("wrong pin"), QLatin1String("invalid otp"),
                              QLatin1String("user_not_found"), QLatin1String("unauthorized"), QLatin1String("jwt"),
                              QLatin1String("invalid_grant")});
}

bool isLocationServicesOff(const QString &text, bool locationRelated)
{
    if (text.contains(lowerTypeName(ErrorKind::locationServiceDisabled)))
        return true;
    const bool disabled = text.contains(QLatin1String("disabled"));
    if (text.contains(QLatin1String("location service")) && (disabled || text.contains(QLatin1String("turned off"))))
        return true;
    return locationRelated && disabled;
}

// A refusal by the backend rather than by the device: the backend's own services, or the
// database's wording for an object the account may not use ("permission denied for table x").
bool isServerRefusal(const RawError &error, const QString &text)
{
    switch (error.kind()) {
    case ErrorKind::query:
    case ErrorKind::storage:
    case ErrorKind::functions:
        return true;
    default:
        break;
    }
    return text.contains(QLatin1String("permission denied for ")) || text.contains(lowerTypeName(ErrorKind::query));
}

} // namespace

UserFacingError AppErrorHandler::parse(const RawError &error, const QString &devContext)
{
    qCInfo(lcErrors).noquote() << QStringLiteral("[AppErrorHandler Log] devContext: ") + devContext
                                          + QStringLiteral(" | rawError: ") + error.text();

    const QString text = error.text().toLower();
    const QString context = devContext.toLower();
    const bool locationRelated = context.contains(QLatin1String("location")) || context.contains(QLatin1String("gps"))
                                 || text.contains(kGeolocationServiceName) || text.contains(QLatin1String("position"))
                                 || text.contains(QLatin1String("location"));

    // The application's own guard says which of its conditions failed: its text names them
    // all, so only the cause tells a build without a backend or an unverified account from
    // a device without a connection.
    switch (error.guardCause()) {
    case GuardCause::noBackend:
        return UserFacingError::noBackend();
    case GuardCause::notVerified:
        return UserFacingError::notVerified();
    case GuardCause::offline:
    case GuardCause::none:
        break;
    }
    if (isNetworkError(error, text))
        return locationRelated ? UserFacingError::gpsTimeout() : UserFacingError::network();
    if (isAuthError(text))
        return UserFacingError::auth();
    if (isLocationServicesOff(text, locationRelated))
        return UserFacingError::locationServicesDisabled();
    if (containsAny(text, {QLatin1String("permission_denied"), QLatin1String("permission denied"),
                           QLatin1String("camera_access_denied"), QLatin1String("storage_permission")})) {
        // The device's settings can grant a device permission, never a server's refusal.
        if (isServerRefusal(error, text))
            return UserFacingError::accessDenied();
        return locationRelated ? UserFacingError::locationPermission() : UserFacingError::permission();
    }
    if (containsAny(text, {QLatin1String("qr code"), QLatin1String("qr_scanner"), QLatin1String("invalid qr format")}))
        return UserFacingError::qr();
    if (text.contains(lowerTypeName(ErrorKind::query))
        || containsAny(text, {QLatin1String("supabase"), QLatin1String("duplicate key"),
                              QLatin1String("violates foreign key"), QLatin1String("rls"), QLatin1String("sync")}))
        return UserFacingError::sync();

    // A sentence thrown as text reaches the user unchanged; technical texts do not.
    if (error.isPlainText()
        && !containsAny(text, {QLatin1String("exception"), QLatin1String("error:"), QLatin1String("stacktrace")}))
        return UserFacingError::generic(error.text());
    return UserFacingError::generic();
}

UserFacingError AppErrorHandler::parse(const std::exception_ptr &error, const QString &devContext)
{
    return parse(RawError::fromExceptionPtr(error), devContext);
}

UserFacingError AppErrorHandler::parse(const std::exception &error, const QString &devContext)
{
    return parse(RawError::fromException(error), devContext);
}

UserFacingError AppErrorHandler::parse(const QString &thrownText, const QString &devContext)
{
    return parse(RawError::fromText(thrownText), devContext);
}
