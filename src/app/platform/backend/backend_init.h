#pragma once

#include <QtCore/QString>

class SupabaseClient;

// Creation of the process's backend client from the build settings.
namespace Backend {

// Creates the client for the configured project. Throws when there is no usable
// configuration (an empty URL is the offline default) or the client cannot be made.
void initialize();

// Why the configured project (or `url` with `anonKey`) cannot be used ("no backend project
// URL is configured" for the offline default), or an empty text when initialize() can make
// its client. The same text is what initialize() throws.
QString configurationProblem();
QString configurationProblem(const QString &url, const QString &anonKey);

// Creates the client for an explicit project (tests, and initialize()).
void initialize(const QString &url, const QString &anonKey);

bool isInitialized();
QString configuredUrl();

// The process's client, or nullptr before initialize() / after shutdown().
SupabaseClient *client();

// The process's client; throws a StateError with `missing` as its message when there is none.
SupabaseClient &requiredClient(const QString &missing);

// Drops the client (tests).
void shutdown();

} // namespace Backend
