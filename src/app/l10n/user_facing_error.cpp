/*
 * Describes a failure for the user as a category, three translation keys, an optional detail, an
 * icon and a suggested action. The named factories build their records through one helper that
 * derives the keys from a stem. Texts are looked up only when a getter is called, so a stored
 * record follows the localizations in force at that time.
 */
#include "l10n/user_facing_error.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <utility>

UserFacingError::UserFacingError(ErrorCategory category, QString titleKey, QString messageKey, QString guidanceKey,
                                 std::optional<QString> detail, ErrorIcon icon, ErrorAction action)
    : m_category(category)
    , m_titleKey(std::move(titleKey))
    , m_messageKey(std::move(messageKey))
    , m_guidanceKey(std::move(guidanceKey))
    , m_detail(std::move(detail))
    , m_icon(icon)
    , m_action(action)
{
}

namespace {

// The stem "qr" gives "err_qr_title", "err_qr_msg" and "err_qr_guidance", so changing a stem
// changes all three keys and the translation rows must follow.
UserFacingError record(ErrorCategory category, const char *stem, ErrorIcon icon, ErrorAction action,
                       std::optional<QString> detail = std::nullopt)
{
    const QString base = QStringLiteral("err_") + QLatin1String(stem);
    return UserFacingError(category, base + QStringLiteral("_title"), base + QStringLiteral("_msg"),
                           base + QStringLiteral("_guidance"), std::move(detail), icon, action);
}

} // namespace

UserFacingError UserFacingError::network()
{
    return record(ErrorCategory::network, "network", ErrorIcon::wifiOff, ErrorAction::continueOffline);
}

UserFacingError UserFacingError::gpsTimeout()
{
    // Shares the permission category with the location errors but offers a retry, so the category
    // alone does not tell which action applies.
    return record(ErrorCategory::permission, "gps_timeout", ErrorIcon::gpsOff, ErrorAction::retry);
}

UserFacingError UserFacingError::auth()
{
    return record(ErrorCategory::auth, "auth", ErrorIcon::lockOutline, ErrorAction::retry);
}

UserFacingError UserFacingError::locationServicesDisabled()
{
    return record(ErrorCategory::permission, "location_services_disabled", ErrorIcon::locationDisabled,
                  ErrorAction::openSettings);
}

UserFacingError UserFacingError::locationPermission()
{
    return record(ErrorCategory::permission, "location_permission", ErrorIcon::locationOff, ErrorAction::openSettings);
}

UserFacingError UserFacingError::permission()
{
    return record(ErrorCategory::permission, "permission", ErrorIcon::securityShield, ErrorAction::openSettings);
}

UserFacingError UserFacingError::accessDenied()
{
    // UserErrorText::classifyLoad recognises this case by its message key, because the category is
    // shared with other errors. The key must therefore stay unique to this factory.
    return record(ErrorCategory::permission, "access_denied", ErrorIcon::securityShield, ErrorAction::dismiss);
}

UserFacingError UserFacingError::noBackend()
{
    return record(ErrorCategory::noBackend, "no_backend", ErrorIcon::cloudOff, ErrorAction::dismiss);
}

UserFacingError UserFacingError::notVerified()
{
    return record(ErrorCategory::notVerified, "not_verified", ErrorIcon::securityShield, ErrorAction::dismiss);
}

UserFacingError UserFacingError::qr()
{
    return record(ErrorCategory::qrFormat, "qr", ErrorIcon::qrCodeScanner, ErrorAction::retry);
}

UserFacingError UserFacingError::sync()
{
    // For a failed read, classifyLoad keeps this category but puts its own message and guidance
    // keys in place of these; it does the same for auth.
    return record(ErrorCategory::dataSync, "sync", ErrorIcon::cloudOff, ErrorAction::continueOffline);
}

UserFacingError UserFacingError::generic(std::optional<QString> detail)
{
    // The only factory that passes a detail on, which then takes the place of the translated
    // message.
    return record(ErrorCategory::generic, "generic", ErrorIcon::errorOutline, ErrorAction::dismiss, std::move(detail));
}

QString UserFacingError::getTitle(const AppLocalizations *localizations) const
{
    // Without localizations the getters return the key itself, so the text is not empty.
    return localizations ? localizations->translate(m_titleKey) : m_titleKey;
}

QString UserFacingError::getMessage(const AppLocalizations *localizations) const
{
    // The detail is shown as it stands, without translation. An empty one counts as absent, so the
    // message never turns blank because of it.
    if (m_detail && !m_detail->isEmpty())
        return *m_detail;
    return localizations ? localizations->translate(m_messageKey) : m_messageKey;
}

QString UserFacingError::getGuidance(const AppLocalizations *localizations) const
{
    return localizations ? localizations->translate(m_guidanceKey) : m_guidanceKey;
}

QString UserFacingError::getTitle() const { return getTitle(L10n::current()); }
QString UserFacingError::getMessage() const { return getMessage(L10n::current()); }
QString UserFacingError::getGuidance() const { return getGuidance(L10n::current()); }
