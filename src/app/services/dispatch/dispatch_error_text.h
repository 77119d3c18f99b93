#pragma once

#include <QtCore/QString>

#include <exception>

// The texts of a caught failure as the dispatch screens show and log them.
namespace DispatchErrorText {

// The full text with the kind of error in front: "PostgrestException(message: m, code: c,
// details: d, hint: h)" for a backend query error, "<Kind>Exception: m" for the other
// backend failures, "Exception: m" for anything else. A state error (offline, unverified,
// a reply of the wrong shape) is its sentence alone.
QString full(const std::exception_ptr &error);
// The message alone, without the kind in front.
QString message(const std::exception_ptr &error);
// The full text without a leading "Exception: " (a kind such as "NetworkException: " stays).
QString withoutExceptionPrefix(const std::exception_ptr &error);

} // namespace DispatchErrorText
