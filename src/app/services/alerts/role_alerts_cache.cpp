/*
 * Turns an alert load into one JSON document in the preferences and back. Saving runs from encode
 * through itemToJson to the append helpers, which append text directly, so the keys come out in
 * the order of the calls. Loading reads the text on the calling thread; decode then checks syntax,
 * scope, age and item list on a worker thread before itemFromJson rebuilds the items. The document
 * carries neither source errors nor a stale flag: decode leaves the errors at their default and
 * marks the result stale.
 */
#include "services/alerts/role_alerts_cache.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "services/dispatch/dispatch_history_view.h"
#include "utils/json_numbers.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <qcoro/qcorofuture.h>

#include <cstdio>
#include <stdexcept>

namespace {

// JSON text of a string (UTF-8, with the escapes JSON needs).
void appendCacheJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // The unsigned copy keeps UTF-8 bytes from 0x80 up out of the control character test.
        // Where char is signed such a byte is negative, so it would count as below 0x20 and
        // non-ASCII letters would be broken into escapes.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(u));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The key is written unescaped, so it must be plain text without quotes or backslashes. Pass true
// for the first key of an object, or the object starts with a comma and cannot be parsed.
void appendCacheKey(QByteArray &out, const char *key, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
}

// A value as text, or null where it is none.
void appendCacheTextOrNull(QByteArray &out, const QVariant &value)
{
    // A value that is set becomes a JSON string whatever its type: the number 5 is stored as "5"
    // and comes back as text.
    if (!value.isValid() || value.isNull())
        out += "null";
    else
        appendCacheJsonString(out, value.typeId() == QMetaType::Bool ? (value.toBool() ? QStringLiteral("true")
                                                                                          : QStringLiteral("false"))
                                                                      : value.toString());
}

// A missing or invalid time is written as null, which cacheTime reads back as no time.
void appendCacheTime(QByteArray &out, const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        out += "null";
    else
        appendCacheJsonString(out, time->toString(Qt::ISODateWithMs));
}

// The "type" field tells itemFromJson which alternative to rebuild. Whatever is neither a tab nor
// a named route is written as "none", and reading that leaves the item's default destination in
// place.
void appendCacheDestination(QByteArray &out, const AlertDestination &destination)
{
    if (const auto *tab = std::get_if<TabDestination>(&destination)) {
        out += "{\"type\":\"tab\",\"tabIndex\":";
        out += QByteArray::number(tab->tabIndex);
        out += '}';
    } else if (const auto *named = std::get_if<NamedRouteDestination>(&destination)) {
        out += "{\"type\":\"named\",\"route\":";
        appendCacheJsonString(out, named->route);
        // The key is left out for unset arguments, so reading gives an invalid QVariant again. Set
        // arguments are stored as text.
        if (named->arguments.isValid() && !named->arguments.isNull()) {
            out += ",\"arguments\":";
            appendCacheTextOrNull(out, named->arguments);
        }
        out += '}';
    } else {
        out += "{\"type\":\"none\"}";
    }
}

// Only a JSON string can hold a time here; null, a number or a missing key gives none.
std::optional<QDateTime> cacheTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return DispatchHistoryView::parseTimestamp(value.toString());
}

// The fallback stands in for a missing or null value only: an empty string is kept as it is. A
// number is accepted as its text, so an id of 12 gives "12".
QString cacheText(const QJsonValue &value, const QString &fallback)
{
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

} // namespace

QByteArray RoleAlertsCache::itemToJson(const RoleAlertItem &item)
{
    QByteArray out;
    // Only a size hint that saves reallocations. The text may still outgrow it, since size()
    // counts UTF-16 units while the output is UTF-8.
    out.reserve(256 + item.title.size() + item.body.size());
    out += '{';
    appendCacheKey(out, "id", true);
    appendCacheJsonString(out, item.id);
    appendCacheKey(out, "source");
    appendCacheJsonString(out, item.source);
    appendCacheKey(out, "kind");
    appendCacheJsonString(out, AlertEnums::name(item.kind));
    appendCacheKey(out, "category");
    appendCacheJsonString(out, AlertEnums::name(item.category));
    appendCacheKey(out, "severity");
    appendCacheJsonString(out, AlertEnums::name(item.severity));
    appendCacheKey(out, "title");
    appendCacheJsonString(out, item.title);
    appendCacheKey(out, "body");
    appendCacheJsonString(out, item.body);
    appendCacheKey(out, "occurredAt");
    appendCacheTime(out, item.occurredAt);
    appendCacheKey(out, "isRead");
    out += item.isRead ? "true" : "false";
    appendCacheKey(out, "isActionable");
    out += item.isActionable ? "true" : "false";
    appendCacheKey(out, "destination");
    appendCacheDestination(out, item.destination);
    appendCacheKey(out, "metadata");
    out += '{';
    bool first = true;
    // A QVariantMap iterates in key order, so the same metadata gives the same text each time.
    for (auto it = item.metadata.constBegin(); it != item.metadata.constEnd(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendCacheJsonString(out, it.key());
        out += ':';
        appendCacheTextOrNull(out, it.value());
    }
    // The first brace closes the metadata, the second the item.
    out += "}}";
    return out;
}

QByteArray RoleAlertsCache::encode(const RoleAlertsLoadResult &result)
{
    QByteArray out;
    out.reserve(64 + result.items.size() * 384);
    out += '{';
    appendCacheKey(out, "scopeKey", true);
    appendCacheJsonString(out, result.scope.cacheKey());
    appendCacheKey(out, "loadedAt");
    // This is the time of the load, not of the save, so the age limit in decode counts from when
    // the alerts were fetched.
    appendCacheTime(out, result.loadedAt);
    appendCacheKey(out, "items");
    out += '[';
    for (qsizetype i = 0; i < result.items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += itemToJson(result.items.at(i));
    }
    out += "]}";
    return out;
}

// Bad input has two outcomes: an object without an id gives none and costs only that entry, while
// a bad tab index throws and makes decode drop the whole document.
std::optional<RoleAlertItem> RoleAlertsCache::itemFromJson(const QJsonObject &object)
{
    RoleAlertItem item;
    item.id = cacheText(object.value(QStringLiteral("id")), QString());
    if (item.id.isEmpty())
        return std::nullopt;

    const QJsonValue destination = object.value(QStringLiteral("destination"));
    if (destination.isObject()) {
        const QJsonObject d = destination.toObject();
        const QString type = cacheText(d.value(QStringLiteral("type")), QString());
        if (type == QLatin1String("tab")) {
            const QJsonValue index = d.value(QStringLiteral("tabIndex"));
            // A missing or null index means the first tab, 0. An index of 3 gives tab 3, while
            // 3000000000 does not fit an int and throws.
            if (index.isUndefined() || index.isNull())
                item.destination = TabDestination{0};
            else if (const std::optional<qint64> tab = JsonNumbers::wholeNumber(index, std::numeric_limits<int>::min(),
                                                                                std::numeric_limits<int>::max()))
                item.destination = TabDestination{int(*tab)};
            else if (index.isDouble())
                throw std::runtime_error("tabIndex is out of range");
            else
                throw std::runtime_error("tabIndex is not a number");
        } else if (type == QLatin1String("named")) {
            const QJsonValue arguments = d.value(QStringLiteral("arguments"));
            item.destination = NamedRouteDestination{cacheText(d.value(QStringLiteral("route")), QString()),
                                                     arguments.isUndefined() ? QVariant() : arguments.toVariant()};
        }
    }
    item.source = cacheText(object.value(QStringLiteral("source")), QStringLiteral("cache"));
    // enumByName casts the position of the name in its list to the enum, so each list must keep
    // the order of its enum. A missing or unknown name takes the fallback given here.
    item.kind = enumByName(AlertEnums::kindNames(), object.value(QStringLiteral("kind")).toString(), AlertKind::event);
    item.category = enumByName(AlertEnums::categoryNames(), object.value(QStringLiteral("category")).toString(),
                               AlertCategory::onboarding);
    item.severity = enumByName(AlertEnums::severityNames(), object.value(QStringLiteral("severity")).toString(),
                               AlertSeverity::info);
    item.title = cacheText(object.value(QStringLiteral("title")), QString());
    item.body = cacheText(object.value(QStringLiteral("body")), QString());
    item.occurredAt = cacheTime(object.value(QStringLiteral("occurredAt")));
    const QJsonValue read = object.value(QStringLiteral("isRead"));
    // Only a literal true counts as read and, below, only a literal false as not actionable. An
    // item lacking both keys is therefore unread and actionable.
    item.isRead = read.isBool() && read.toBool();
    const QJsonValue actionable = object.value(QStringLiteral("isActionable"));
    item.isActionable = !(actionable.isBool() && !actionable.toBool());
    const QJsonValue metadata = object.value(QStringLiteral("metadata"));
    if (metadata.isObject())
        item.metadata = metadata.toObject().toVariantMap();
    return item;
}

std::optional<RoleAlertsLoadResult> RoleAlertsCache::decode(const QByteArray &text, const AlertScope &scope,
                                                            const QDateTime &now)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject root = document.object();
        // The scope is compared before any item is built, so alerts saved for one scope are not
        // returned for another.
        if (cacheText(root.value(QStringLiteral("scopeKey")), QString()) != scope.cacheKey())
            return std::nullopt;
        const std::optional<QDateTime> loadedAt = cacheTime(root.value(QStringLiteral("loadedAt")));
        // An age of exactly 259200 seconds is still accepted, 259201 is not. A document without a
        // readable load time skips this check and gives a result without one.
        if (loadedAt && loadedAt->secsTo(now) > kMaxAgeSeconds)
            return std::nullopt;
        const QJsonValue items = root.value(QStringLiteral("items"));
        if (!items.isArray())
            return std::nullopt;
        RoleAlertsLoadResult result;
        // Entries that are no object or have no id are skipped and the rest are kept. An empty
        // array still gives a result, just without items.
        for (const QJsonValue &entry : items.toArray()) {
            if (!entry.isObject())
                continue;
            if (std::optional<RoleAlertItem> item = itemFromJson(entry.toObject()))
                result.items.append(std::move(*item));
        }
        result.loadedAt = loadedAt;
        result.isStale = true;
        result.scope = scope;
        return result;
    } catch (...) {
        // Reached for the tab index errors of itemFromJson, among others: the caller sees them as
        // having no cached copy.
        return std::nullopt;
    }
}

QCoro::Task<> RoleAlertsCache::save(RoleAlertsLoadResult result)
{
    // A phone of spaces counts as blank too. The document saved earlier then stays in place.
    if (result.scope.phone.trimmed().isEmpty())
        co_return;
    m_preferences.setValue(QString::fromLatin1(kPreferencesKey), QString::fromUtf8(encode(result)));
}

QCoro::Task<std::optional<RoleAlertsLoadResult>> RoleAlertsCache::load(AlertScope scope)
{
    const QVariant stored = m_preferences.value(QString::fromLatin1(kPreferencesKey));
    if (!stored.isValid() || stored.isNull())
        co_return std::nullopt;
    const QByteArray text = stored.toString().toUtf8();
    if (text.isEmpty())
        co_return std::nullopt;
    // The clock is read here: the fake clock of the tests belongs to this thread.
    const QDateTime now = Clock::current().now();
    // The worker gets copies and calls a static function, so it touches neither this object nor
    // the preferences. After the wait only locals are used.
    QFuture<std::optional<RoleAlertsLoadResult>> decoding =
        QtConcurrent::run([text, scope, now] { return decode(text, scope, now); });
    std::optional<RoleAlertsLoadResult> result = co_await decoding;
    co_return result;
}

QCoro::Task<> RoleAlertsCache::clear()
{
    // The removal is done before the task is returned, so it does not depend on the caller
    // awaiting it.
    clearNow();
    co_return;
}

void RoleAlertsCache::clearNow()
{
    // A later load finds no value under the key and returns none.
    m_preferences.remove(QString::fromLatin1(kPreferencesKey));
}
