#pragma once

#include <QtCore/QString>

#include <optional>

class AppLocalizations;

// noBackend and notVerified are the causes of a guard's refusal that connecting the device
// would not mend.
enum class ErrorCategory { network, auth, dataSync, permission, qrFormat, generic, noBackend, notVerified };

// The suggested next step for the user.
enum class ErrorAction { retry, openSettings, continueOffline, dismiss };

// Icons of the Material rounded set that error views and snack bars draw.
enum class ErrorIcon {
    wifiOff,
    gpsOff,
    lockOutline,
    locationDisabled,
    locationOff,
    securityShield,
    qrCodeScanner,
    cloudOff,
    errorOutline,
};

// A failure as the user sees it: translation keys for title, message and guidance, an
// optional detail text that replaces the message, an icon and a suggested action.
// Immutable; texts are resolved when shown, so a language switch applies at once.
class UserFacingError
{
public:
    UserFacingError(ErrorCategory category, QString titleKey, QString messageKey, QString guidanceKey,
                    std::optional<QString> detail, ErrorIcon icon, ErrorAction action);

    // The fixed records the classifier returns.
    static UserFacingError network();
    static UserFacingError gpsTimeout();
    static UserFacingError auth();
    static UserFacingError locationServicesDisabled();
    static UserFacingError locationPermission();
    static UserFacingError permission();
    // The backend refused the signed-in account (a row or table it may not read or
    // change): nothing the device's settings can grant.
    static UserFacingError accessDenied();
    // An operation the application refused itself because this build has no backend.
    static UserFacingError noBackend();
    // An operation the application refused itself because the signed-in account is not a
    // verified operator of the role the operation needs.
    static UserFacingError notVerified();
    static UserFacingError qr();
    static UserFacingError sync();
    static UserFacingError generic(std::optional<QString> detail = std::nullopt);

    ErrorCategory category() const { return m_category; }
    const QString &titleKey() const { return m_titleKey; }
    const QString &messageKey() const { return m_messageKey; }
    const QString &guidanceKey() const { return m_guidanceKey; }
    const std::optional<QString> &detail() const { return m_detail; }
    ErrorIcon icon() const { return m_icon; }
    ErrorAction action() const { return m_action; }

    // Texts through `localizations`; with none (null) the keys themselves. getMessage()
    // gives the detail instead when there is a non-empty one. The overloads without an
    // argument use the active language.
    QString getTitle(const AppLocalizations *localizations) const;
    QString getMessage(const AppLocalizations *localizations) const;
    QString getGuidance(const AppLocalizations *localizations) const;
    QString getTitle() const;
    QString getMessage() const;
    QString getGuidance() const;

    bool operator==(const UserFacingError &other) const = default;

private:
    ErrorCategory m_category;
    QString m_titleKey;
    QString m_messageKey;
    QString m_guidanceKey;
    std::optional<QString> m_detail;
    ErrorIcon m_icon;
    ErrorAction m_action;
};
