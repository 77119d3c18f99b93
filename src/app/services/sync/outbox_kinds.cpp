/*
 * Keeps the process-wide map from stored kind names to descriptors, plus small helpers for the
 * sends. The map fills lazily: find and names first run the catalogue, whose domain functions
 * register their kinds through add.
 */
#include "services/sync/outbox_kinds.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "theme/palette.h"

#include <map>
#include <stdexcept>

namespace OutboxKinds {

namespace {

struct KindRegistry {
    // A node container: a descriptor found once keeps its address while others are added.
    std::map<QString, Descriptor> kinds;
    bool catalogueRegistered = false;
};

KindRegistry &kindRegistry()
{
    static KindRegistry instance;
    return instance;
}

void registerCatalogue()
{
    KindRegistry &r = kindRegistry();
    if (r.catalogueRegistered)
        return;
    // Set before the call, so a look-up made while the domains are registering returns here
    // instead of starting the registration again.
    r.catalogueRegistered = true;
    OutboxKindCatalogue::registerAll();
}

} // namespace

Look defaultLook()
{
    return {QStringLiteral("cloud_upload"), AppTheme::Palette::green800};
}

void add(Descriptor descriptor)
{
    KindRegistry &r = kindRegistry();
    // Copied because the descriptor is moved into the map below while the error text still needs
    // the name.
    const QString name = descriptor.name;
    if (name.isEmpty())
        throw std::logic_error("an outbox kind needs a name");
    // emplace leaves an existing entry untouched, so the first descriptor stays in force when this
    // throws.
    if (!r.kinds.emplace(name, std::move(descriptor)).second)
        throw std::logic_error(("the outbox kind \"" + name + "\" is registered twice").toStdString());
}

const Descriptor *find(const QString &name)
{
    registerCatalogue();
    // The match is exact and case-sensitive: "plot" does not find "Plot".
    const auto it = kindRegistry().kinds.find(name);
    return it == kindRegistry().kinds.end() ? nullptr : &it->second;
}

QStringList names()
{
    registerCatalogue();
    QStringList all;
    for (const auto &[name, descriptor] : kindRegistry().kinds)
        all.append(name);
    return all;
}

SupabaseClient &client()
{
    SupabaseClient *c = Backend::client();
    if (!c)
        throw std::runtime_error("the backend client is not initialised");
    return *c;
}

QString text(const QJsonObject &payload, const char *key)
{
    const QJsonValue v = payload.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return {};
    // Numbers and booleans arrive here: 12 gives "12" and true gives "true".
    return v.toVariant().toString();
}

bool missing(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

bool dropUserPhone(const OutboxEvent &, QJsonObject &payload, const QString &)
{
    // Only the decoded copy changes, and a payload without the key passes unchanged.
    payload.remove(QStringLiteral("user_phone"));
    return true;
}

} // namespace OutboxKinds

namespace OutboxKindCatalogue {

void registerAll()
{
    registerPlotKinds();
    registerHarvestKinds();
    registerActivityKinds();
    registerCreditKinds();
    registerProfileKinds();
    registerIntakeKinds();
}

} // namespace OutboxKindCatalogue
