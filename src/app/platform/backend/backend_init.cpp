/*
 * Holds the process's single backend client and the URL it was built with. Settings are checked
 * before a client is created, and the accessors return null, or throw in requiredClient, until
 * initialize has succeeded. The client stays owned here, so pointers and references handed out end
 * with the next successful check in initialize or with shutdown.
 */
#include "platform/backend/backend_init.h"

#include "platform/backend/supabase_client.h"
#include "platform/build_settings.h"
#include "utils/state_error.h"

#include <QtCore/QUrl>

#include <memory>
#include <stdexcept>

namespace {

struct BackendConfig {
    QString url;
    std::unique_ptr<SupabaseClient> client;
};

BackendConfig &config()
{
    static BackendConfig c;
    return c;
}

} // namespace

namespace Backend {

SupabaseClient *currentClient() { return config().client.get(); }

namespace {

// Returns the first problem found, or null when the settings can be used.
const char *problemWith(const QString &url, const QString &anonKey)
{
    if (url.isEmpty())
        return "no backend project URL is configured";
    const QUrl parsed(url);
    // A bare host name without a scheme parses as a path, leaving host() empty, so it is refused
    // here.
    if (!parsed.isValid() || parsed.host().isEmpty() || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
        return "the backend project URL is not a valid http(s) address";
    if (anonKey.isEmpty())
        return "no backend anonymous key is configured";
    return nullptr;
}

} // namespace

void initialize()
{
    initialize(BuildSettings::supabaseUrl(), BuildSettings::supabaseAnonKey());
}

QString configurationProblem()
{
    return configurationProblem(BuildSettings::supabaseUrl(), BuildSettings::supabaseAnonKey());
}

QString configurationProblem(const QString &url, const QString &anonKey)
{
    // A null pointer becomes an empty string, so an empty result means no problem was found.
    return QString::fromUtf8(problemWith(url, anonKey));
}

void initialize(const QString &url, const QString &anonKey)
{
    // Throwing before anything is reset leaves an existing client and its URL in place when the
    // new settings are refused.
    if (const char *problem = problemWith(url, anonKey))
        throw std::runtime_error(problem);
    // The old client is destroyed before the new one is constructed; assignment alone would have
    // both alive for a moment.
    config().client.reset();
    config().client = std::make_unique<SupabaseClient>(url, anonKey);
    config().url = url;
}

bool isInitialized() { return config().client != nullptr; }

QString configuredUrl() { return config().url; }

SupabaseClient *client() { return config().client.get(); }

SupabaseClient &requiredClient(const QString &missing)
{
    SupabaseClient *client = config().client.get();
    if (!client)
        throw StateError(missing);
    return *client;
}

void shutdown()
{
    config().client.reset();
    config().url.clear();
}

} // namespace Backend
