/*
 * Turns a caught exception into text for the dispatch screens and logs. full rethrows the stored
 * exception and picks the wording by its type; withoutExceptionPrefix shortens that result, while
 * message takes its text from FailureText instead. All three accept a null pointer.
 */
#include "services/dispatch/dispatch_error_text.h"

#include "platform/backend/backend_errors.h"
#include "utils/classifiable_error.h"
#include "utils/failure_text.h"
#include "utils/state_error.h"

namespace DispatchErrorText {

namespace {

QString dispatchNullText(const QString &value)
{
    // Tells a field that is null from one that is empty: the first prints as "null", the second as
    // nothing.
    return value.isNull() ? QStringLiteral("null") : value;
}

} // namespace

QString full(const std::exception_ptr &error)
{
    // std::rethrow_exception must not be given a null pointer, so this case is answered first.
    if (!error)
        return QStringLiteral("null");
    try {
        // The first matching handler wins. The std::exception handler has to stay behind the
        // specific ones, or it would take the kinds derived from it and lose their names.
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message();
    } catch (const PostgrestException &e) {
        return errorTypeName(ErrorKind::query) + QStringLiteral("(message: ") + e.message() + QStringLiteral(", code: ")
               + dispatchNullText(e.code) + QStringLiteral(", details: ") + dispatchNullText(e.details)
               + QStringLiteral(", hint: ") + dispatchNullText(e.hint) + QLatin1Char(')');
    } catch (const NetworkException &e) {
        return errorTypeName(ErrorKind::network) + QStringLiteral(": ") + e.message();
    } catch (const AuthException &e) {
        return errorTypeName(ErrorKind::auth) + QStringLiteral(": ") + e.message();
    } catch (const StorageException &e) {
        return errorTypeName(ErrorKind::storage) + QStringLiteral(": ") + e.message();
    } catch (const FunctionsException &e) {
        return errorTypeName(ErrorKind::functions) + QStringLiteral(": ") + e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Exception: unknown error");
}

QString message(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("null");
    return FailureText::of(error).value_or(QStringLiteral("unknown error"));
}

QString withoutExceptionPrefix(const std::exception_ptr &error)
{
    // Only a leading "Exception: " goes: "NetworkException: ..." keeps its kind.
    QString text = full(error);
    // The 11 characters removed are the nine letters of "Exception", the colon and the blank.
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace DispatchErrorText
