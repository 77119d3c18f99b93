/*
 * Turns a captured exception into the forms that messages and logs need. A raw error is built
 * first, and the quoted message and the log entry are both derived from it; the user message then
 * takes the quoted one as its input. The type name and the plain text are read from the exception
 * directly. A null pointer is accepted by the raw, type name and text functions.
 */
#include "services/intake/intake_errors.h"

#include "l10n/user_error_text.h"
#include "platform/backend/backend_errors.h"
#include "utils/backend_error_kind.h"
#include "utils/classifiable_error.h"
#include "utils/failure_text.h"
#include "utils/reception_api_error.h"
#include "utils/state_error.h"

namespace {

// A query error of the backend client carried with its four fields.
class IntakeQueryError final : public ClassifiableError
{
public:
    // Copies the fields, so the object does not depend on the exception it was built from.
    explicit IntakeQueryError(const PostgrestException &error)
        : m_message(error.message()), m_code(error.code), m_details(error.details), m_hint(error.hint)
    {
    }
    ErrorKind errorKind() const override { return ErrorKind::query; }
    QString errorMessage() const override { return m_message; }
    QString errorCode() const override { return m_code; }
    QString errorDetails() const override { return m_details; }
    QString errorHint() const override { return m_hint; }

private:
    QString m_message;
    QString m_code;
    QString m_details;
    QString m_hint;
};

} // namespace

namespace IntakeErrors {

RawError raw(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &query) {
        return RawError::fromClassifiable(IntakeQueryError(query));
    } catch (...) {
    }
    // Reached by everything except a query error. The exception pointer still owns the exception
    // after the handlers, so it can be examined a second time here.
    return RawError::fromExceptionPtr(error, backendErrorKind(error));
}

QString quotedMessage(const std::exception_ptr &error)
{
    return ReceptionApiError::userMessage(raw(error));
}

QString userMessage(const std::exception_ptr &error)
{
    return UserErrorText::quotedOrClassified(error, quotedMessage(error), QStringLiteral("Reception"));
}

void log(const QString &tag, const std::exception_ptr &error)
{
    ReceptionApiError::log(tag, raw(error));
}

QString typeName(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("Null");
    // Handlers are tried from top to bottom and the first match wins. A broad type such as
    // std::exception must stay below the specific ones, or it would take their errors.
    try {
        std::rethrow_exception(error);
    } catch (const StateError &) {
        return QStringLiteral("StateError");
    } catch (const PostgrestException &) {
        return QStringLiteral("PostgrestException");
    } catch (const NetworkException &) {
        return QStringLiteral("NetworkException");
    } catch (const StorageException &) {
        return QStringLiteral("StorageException");
    } catch (const AuthException &) {
        return QStringLiteral("AuthException");
    } catch (const BackendException &) {
        return QStringLiteral("BackendException");
    } catch (const std::exception &) {
        return QStringLiteral("Exception");
    } catch (...) {
    }
    // Left for thrown values outside std::exception, such as a plain int.
    return QStringLiteral("Object");
}

QString text(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("null");
    return FailureText::of(error).value_or(QStringLiteral("unknown error"));
}

} // namespace IntakeErrors
