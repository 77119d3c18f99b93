#include "platform/backend/backend_init.h"

#include "platform/build_settings.h"

#include <QtCore/QUrl>

#include <stdexcept>

namespace {

struct BackendConfig {
    QString url;
    QString anonKey;
    bool initialized = false;
};

BackendConfig &config()
{
    static BackendConfig c;
    return c;
}

} // namespace

namespace Backend {

void initialize()
{
    initialize(BuildSettings::supabaseUrl(), BuildSettings::supabaseAnonKey());
}

void initialize(const QString &url, const QString &anonKey)
{
    if (url.isEmpty())
        throw std::runtime_error("no backend project URL is configured");
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty() || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
        throw std::runtime_error("the backend project URL is not a valid http(s) address");
    if (anonKey.isEmpty())
        throw std::runtime_error("no backend anonymous key is configured");
    config() = BackendConfig{url, anonKey, true};
}

bool isInitialized() { return config().initialized; }

QString configuredUrl() { return config().url; }

void shutdown() { config() = BackendConfig{}; }

} // namespace Backend
