#pragma once

#include "platform/logging.h"

#include <QtCore/QStringList>

// Collects every line the process's message handler writes while it lives (redacted, as
// the real output would be), and restores standard error afterwards.
class LogCapture
{
public:
    LogCapture()
    {
        Logging::installMessageHandler();
        Logging::setSink([this](const QString &line) { m_lines.append(line); });
    }
    ~LogCapture()
    {
        Logging::setSink({});
        Logging::forgetSecrets();
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};
