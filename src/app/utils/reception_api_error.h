#pragma once

#include <QtCore/QString>

#include <exception>

class RawError;

// Failures of backend calls on the intake, reception, warehouse, roster-import and
// exporter-inventory screens: one readable sentence for the user, details for the log.
class ReceptionApiError
{
public:
    static QString userMessage(const RawError &error);
    static QString userMessage(const std::exception_ptr &error);
    static QString userMessage(const std::exception &error);

    // Logs under "[<tag>]": the error's text form, the query error's fields, then the
    // stack trace (when one is given).
    static void log(const QString &tag, const RawError &error, const QString &stackTrace = {});
    static void log(const QString &tag, const std::exception_ptr &error, const QString &stackTrace = {});
};
