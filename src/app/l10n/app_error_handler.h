#pragma once

#include "l10n/user_facing_error.h"

#include <QtCore/QString>

#include <exception>

class RawError;

// Turns any caught failure into the error record a screen shows. Logs the raw error
// with the caller's context first. Never throws.
class AppErrorHandler
{
public:
    // `devContext` names the operation for the log and hints at location work ("GPS").
    static UserFacingError parse(const RawError &error, const QString &devContext);
    static UserFacingError parse(const std::exception_ptr &error, const QString &devContext);
    static UserFacingError parse(const std::exception &error, const QString &devContext);
    // A text that was thrown or reported as the error itself.
    static UserFacingError parse(const QString &thrownText, const QString &devContext);
};
