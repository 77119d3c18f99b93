#pragma once

#include "domain/role_alert.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Preferences;

// The device's copy of the last alert load: one JSON document under
// "role_alerts_cache_v1" for the last scope saved (a save for another scope replaces it).
// A document for another scope, older than 72 hours or unreadable is ignored, not deleted.
class RoleAlertsCache
{
public:
    static constexpr const char *kPreferencesKey = "role_alerts_cache_v1";
    static constexpr qint64 kMaxAgeSeconds = 72 * 3600;

    explicit RoleAlertsCache(Preferences &preferences) : m_preferences(preferences) {}

    // Writes the document; nothing for a scope whose phone is blank.
    QCoro::Task<> save(RoleAlertsLoadResult result);
    // The cached, stale result for `scope`, or none. The text is read here and decoded on
    // a worker thread, so a large document never holds up the window.
    QCoro::Task<std::optional<RoleAlertsLoadResult>> load(AlertScope scope);
    QCoro::Task<> clear();
    // The same, without waiting (sign-out).
    void clearNow();

    // The document's text, keys in their documented order.
    static QByteArray encode(const RoleAlertsLoadResult &result);
    // The result a document's text gives for `scope` at `now`, or none.
    static std::optional<RoleAlertsLoadResult> decode(const QByteArray &text, const AlertScope &scope,
                                                      const QDateTime &now);

    static QByteArray itemToJson(const RoleAlertItem &item);
    // None for an object without an id; throws for a tab index that is not a number.
    static std::optional<RoleAlertItem> itemFromJson(const QJsonObject &object);
    // The first value whose name equals `name`, else `fallback`.
    template <typename E>
    static E enumByName(const QStringList &names, const QString &name, E fallback)
    {
        const qsizetype index = names.indexOf(name);
        return index < 0 ? fallback : E(index);
    }

private:
    Preferences &m_preferences;
};
