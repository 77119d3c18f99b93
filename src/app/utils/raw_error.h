#pragma once

#include "utils/classifiable_error.h"
#include "utils/guard_cause.h"

#include <QtCore/QString>

#include <exception>

// A caught failure reduced to what the error classifier and the reception messages read:
// its kind, its text form and, for the backend's query error, its fields.
//
// How C++ failures map to text forms:
// - nothing at all (a null exception_ptr)          -> "null"
// - a thrown QString / std::string / const char *  -> the text itself, marked as plain text
// - a ClassifiableError                            -> its textForm()
// - any other std::exception                       -> "Exception: " + what()
//   (with a kind hint: "<TypeName>: " + what())
// A state error keeps its guard's cause beside that text.
class RawError
{
public:
    RawError() = default; // no error: text form "null"

    static RawError fromText(const QString &text);
    static RawError fromException(const std::exception &error, ErrorKind hint = ErrorKind::other);
    static RawError fromExceptionPtr(const std::exception_ptr &error, ErrorKind hint = ErrorKind::other);
    static RawError fromClassifiable(const ClassifiableError &error);
    // A typed failure that was never thrown (a failed network reply, a position time-out).
    static RawError of(ErrorKind kind, const QString &message);

    ErrorKind kind() const { return m_kind; }
    bool isNone() const { return m_none; }
    bool isPlainText() const { return m_plainText; }
    const QString &text() const { return m_text; }
    const QString &message() const { return m_message; }
    const QString &code() const { return m_code; }
    const QString &details() const { return m_details; }
    const QString &hint() const { return m_hint; }
    // Which condition of the application's own guard failed (none for any other failure).
    GuardCause guardCause() const { return m_guardCause; }

private:
    ErrorKind m_kind = ErrorKind::other;
    bool m_none = true;
    bool m_plainText = false;
    QString m_text = QStringLiteral("null");
    QString m_message;
    QString m_code;
    QString m_details;
    QString m_hint;
    GuardCause m_guardCause = GuardCause::none;
};
