/*
 * Recovers the C++ type of a captured exception by rethrowing it into a chain of catch clauses,
 * each of which returns its ErrorKind.
 */
#include "utils/backend_error_kind.h"

#include "platform/backend/backend_errors.h"

ErrorKind backendErrorKind(const std::exception_ptr &error)
{
    // std::rethrow_exception must not be given a null pointer, so this leaves first.
    if (!error)
        return ErrorKind::other;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return ErrorKind::network;
    } catch (const AuthException &) {
        return ErrorKind::auth;
    } catch (const PostgrestException &) {
        return ErrorKind::query;
    } catch (const StorageException &) {
        return ErrorKind::storage;
    } catch (const FunctionsException &) {
        return ErrorKind::functions;
    } catch (...) {
    }
    return ErrorKind::other;
}
