#pragma once

#include <QtCore/QString>

#include <exception>

// The processing area's diagnostic lines ("kavendu.processing"), written from plain
// functions so that coroutine frames hold no logging temporaries.
namespace ProcessingLog {
void warn(const QString &line);
void info(const QString &line);
// The failure block of a processing write: the cross-mark line with the headline and the
// error's text, a backend error's message, code, details and hint, then where it was
// rethrown (a C++ exception carries no stack trace).
void failure(const QString &tag, const QString &headline, const std::exception_ptr &error);
} // namespace ProcessingLog
