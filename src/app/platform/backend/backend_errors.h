#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <exception>

// Failures of the backend client. A refusal by a service (it answered with an error) is
// one of the service types below; a transport failure (no connection, time-out, dropped
// connection) is a NetworkException, so callers can tell "offline" from "refused".
class BackendException : public std::exception
{
public:
    explicit BackendException(QString message, int status = 0);
    const char *what() const noexcept override { return m_what.constData(); }
    const QString &message() const { return m_message; }
    int status() const { return m_status; }

private:
    QString m_message;
    int m_status;
    QByteArray m_what;
};

class NetworkException : public BackendException
{
public:
    enum class Kind { connection, timeout, dropped, cancelled };
    NetworkException(QString message, Kind kind) : BackendException(std::move(message)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The backend answered with more than the client reads (a body or a realtime message over
// its limit); nothing of it was used.
class ReplyTooLargeException : public BackendException
{
public:
    ReplyTooLargeException(QString message, int status) : BackendException(std::move(message), status) {}
};

class PostgrestException : public BackendException
{
public:
    PostgrestException(QString code, QString message, QString details, QString hint, int status)
        : BackendException(std::move(message), status), code(std::move(code)), details(std::move(details)), hint(std::move(hint))
    {
    }
    QString code;
    QString details;
    QString hint;
};

class AuthException : public BackendException
{
public:
    AuthException(QString message, int status, QString code)
        : BackendException(std::move(message), status), code(std::move(code))
    {
    }
    QString code;
    // True for failures worth retrying later (gateway and server errors).
    bool isRetryable() const { return status() == 0 || (status() >= 500 && status() <= 530) || status() == 429; }
};

class StorageException : public BackendException
{
public:
    // `statusCode` is the string the storage service puts in its body ("404", "409").
    StorageException(QString message, int status, QString statusCode, QString error)
        : BackendException(std::move(message), status), statusCode(std::move(statusCode)), error(std::move(error))
    {
    }
    QString statusCode;
    QString error;
};

class FunctionsException : public BackendException
{
public:
    FunctionsException(QString message, int status, QByteArray body, bool relayError = false)
        : BackendException(std::move(message), status), body(std::move(body)), relayError(relayError)
    {
    }
    QByteArray body;  // the raw reply, unparsed
    bool relayError;
};
