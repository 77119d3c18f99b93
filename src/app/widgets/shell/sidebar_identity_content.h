#pragma once

#include "domain/user_role.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class AppState;

// What the identity card reads, gathered from the application state and the loaded role
// context. Texts are taken as they are; the rules trim them.
struct SidebarIdentityInputs
{
    UserRole role = UserRole::farmer;
    QString sessionName;
    // The signed-in farmer's profile.
    QString profileCoopName;
    QString profileFullName;
    QString profileCounty;
    QString profileCoopMemberNo;
    // The agrovet operator's store.
    QString operatorStoreName;
    QString operatorStoreLocation;
    QString operatorStorePhone;
    // The aggregator's facility dashboard record or the exporter's first application.
    std::optional<QVariantMap> context;
    // The role's own verification (farmer access state, aggregator verification, agrovet
    // and exporter access states).
    bool verified = false;
};

// What the card shows, recomputed on every rebuild.
struct SidebarIdentityContent
{
    QString title;
    QString detail; // may be empty
    bool verified = false;
    QString fallbackMonogram;

    static SidebarIdentityContent compute(const SidebarIdentityInputs &inputs);
};

namespace SidebarIdentityText {

// "FM", "AG", "AV", "EX".
QString fallbackMonogram(UserRole role);
// Initials of the first two words, else the first two characters of the only word, else
// its one character, else the fallback; upper-cased.
QString monogram(const QString &title, const QString &fallback);
// "Good morning" before 12, "Good afternoon" to 16, "Good evening" from 17; then ", " and
// the first word of the session name, or "there".
QString greeting(int localHour, const QString &sessionName);

} // namespace SidebarIdentityText
