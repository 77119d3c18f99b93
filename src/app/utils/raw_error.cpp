/*
 * Turns the different shapes of C++ failure into one RawError value. An exception pointer is
 * rethrown to recover its real type, and the matching handler passes it to fromException,
 * fromClassifiable or fromText. Standard exceptions without fields of their own go through of(),
 * which composes the text from the type name and the message. A null pointer keeps the default
 * object, the only result here with m_none still set.
 */
#include "utils/raw_error.h"

#include "utils/state_error.h"

#include <string>

RawError RawError::fromText(const QString &text)
{
    RawError e;
    e.m_none = false;
    e.m_plainText = true;
    e.m_text = text;
    e.m_message = text;
    return e;
}

RawError RawError::fromClassifiable(const ClassifiableError &error)
{
    RawError e;
    e.m_none = false;
    e.m_kind = error.errorKind();
    e.m_text = error.textForm();
    e.m_message = error.errorMessage();
    e.m_code = error.errorCode();
    e.m_details = error.errorDetails();
    e.m_hint = error.errorHint();
    return e;
}

RawError RawError::of(ErrorKind kind, const QString &message)
{
    RawError e;
    e.m_none = false;
    e.m_kind = kind;
    e.m_message = message;
    e.m_text = errorTypeName(kind) + QStringLiteral(": ") + message;
    return e;
}

RawError RawError::fromException(const std::exception &error, ErrorKind hint)
{
    if (const auto *typed = dynamic_cast<const ClassifiableError *>(&error))
        return fromClassifiable(*typed);
    RawError e = of(hint, QString::fromUtf8(error.what()));
    // The cause is copied separately because the text built from what() does not carry it; the
    // kind stays the caller's hint.
    if (const auto *state = dynamic_cast<const StateError *>(&error))
        e.m_guardCause = state->cause();
    return e;
}

RawError RawError::fromExceptionPtr(const std::exception_ptr &error, ErrorKind hint)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const ClassifiableError &typed) {
        return fromClassifiable(typed);
    } catch (const std::exception &e) {
        return fromException(e, hint);
    } catch (const QString &text) {
        return fromText(text);
    } catch (const std::string &text) {
        return fromText(QString::fromStdString(text));
    } catch (const char *text) {
        return fromText(QString::fromUtf8(text));
    } catch (...) {
    }
    // Reached only by a thrown type no handler above names, since each of those returns.
    return of(hint, QStringLiteral("unknown error"));
}
