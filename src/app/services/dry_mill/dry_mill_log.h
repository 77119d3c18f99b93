#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>

// The dry-mill area's diagnostic lines ("kavendu.drymill"), written from plain functions so
// that coroutine frames hold no logging temporaries.
namespace DryMillLog {

void warn(const QString &line);
void info(const QString &line);

// A caught failure's text form (a state error reads "Bad state: " and its sentence), and
// the same with its first "Bad state: " removed.
QString errorText(const std::exception_ptr &error);
QString errorTextWithoutState(const std::exception_ptr &error);

// The framed block of a backend query error: a rule of 60 "═", the title (`titleBefore`,
// the error's type name, `titleAfter`), the message, code, details and hint lines, then
// `extraLines` (already indented), the stack line and the rule again. Empty when `error`
// is not a backend query error.
QStringList framedQueryError(const std::exception_ptr &error, const QString &titleBefore, const QString &titleAfter,
                             const QStringList &extraLines = {});

} // namespace DryMillLog
