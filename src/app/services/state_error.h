#pragma once

#include <QtCore/QString>

#include <stdexcept>

// An operation refused because of the application's state (offline, unverified, a
// backend answer of the wrong shape). Its message is the text the screen shows.
class StateError : public std::runtime_error
{
public:
    explicit StateError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
