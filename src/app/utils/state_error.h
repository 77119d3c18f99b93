#pragma once

#include "utils/guard_cause.h"

#include <QtCore/QString>

#include <exception>
#include <optional>
#include <stdexcept>

// An operation refused because of the application's state (offline, unverified, a
// backend answer of the wrong shape). Its message is the text the screen shows; a guard
// also says which of its conditions failed (`cause`), which its text does not.
class StateError : public std::runtime_error
{
public:
    explicit StateError(const QString &message, GuardCause cause = GuardCause::none)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_cause(cause)
    {
    }
    QString message() const { return m_message; }
    GuardCause cause() const { return m_cause; }

private:
    QString m_message;
    GuardCause m_cause;
};

// The raw text of an error that needs no further reading: empty when there is none, "Bad
// state: " and its message for a StateError; none for any other error.
inline std::optional<QString> stateErrorText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const StateError &state) {
        return QStringLiteral("Bad state: ") + state.message();
    } catch (...) {
    }
    return std::nullopt;
}
