#pragma once

#include <QtCore/QString>

// The processing area's diagnostic lines ("kavendu.processing"), written from plain
// functions so that coroutine frames hold no logging temporaries.
namespace ProcessingLog {
void warn(const QString &line);
void info(const QString &line);
} // namespace ProcessingLog
