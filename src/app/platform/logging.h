#pragma once

#include <QtCore/QString>

#include <functional>

// The one place that writes diagnostic lines. Every qDebug/qInfo/qWarning/qCritical of
// the process ends here after installMessageHandler(); each line is redacted before it
// is written, so a PIN, one-time code, token or key never reaches the output.
namespace Logging {

// Installs the message handler (idempotent).
void installMessageHandler();

// Sends lines to `sink` instead of standard error (tests); an empty function restores it.
void setSink(std::function<void(const QString &line)> sink);

// Registers a secret value seen at run time (an entered PIN or code, a session token);
// any occurrence of it in a later line is masked. Values shorter than 4 characters are
// masked only where they stand as a whole word.
void registerSecret(const QString &value);
void forgetSecrets();

// The redaction applied to every line: registered secrets, JSON fields and query
// parameters that carry credentials, bearer tokens and JWT-shaped strings; and phone
// numbers, which keep their code, first digit and last three digits ("+2547•••••678").
QString redact(const QString &line);

} // namespace Logging
