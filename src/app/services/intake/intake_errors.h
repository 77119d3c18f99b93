#pragma once

#include "utils/raw_error.h"

#include <QtCore/QString>

#include <exception>

// Failures of the intake operations as the reception messages read them: a backend query
// error keeps its message, code, details and hint, so the log shows all four.
namespace IntakeErrors {

RawError raw(const std::exception_ptr &error);
// ReceptionApiError::userMessage of the error: the backend's words as they came.
QString quotedMessage(const std::exception_ptr &error);
// What a reception screen shows: quotedMessage where a person may read it (a function's own
// refusal, a readable sentence), else the classification's words for the failure
// (UserErrorText::quotedOrClassified).
QString userMessage(const std::exception_ptr &error);
// ReceptionApiError::log under "[<tag>]".
void log(const QString &tag, const std::exception_ptr &error);
// The error's type name for diagnostic lines ("PostgrestException", "StateError", ...).
QString typeName(const std::exception_ptr &error);
// The error's own text (its message).
QString text(const std::exception_ptr &error);

} // namespace IntakeErrors
