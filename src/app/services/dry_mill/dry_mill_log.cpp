/*
 * Writes the dry mill's log lines under one category and turns caught failures into text. The text
 * functions rethrow the exception pointer inside themselves to learn its type, so callers can use
 * them after their own catch block has ended. A failure of another type falls through to a general
 * text, or to an empty list for the framed block.
 */
#include "services/dry_mill/dry_mill_log.h"

#include "platform/backend/backend_errors.h"
#include "utils/classifiable_error.h"
#include "utils/raw_error.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcDryMill, "kavendu.drymill")

namespace DryMillLog {

void warn(const QString &line)
{
    // Without noquote a QString would be logged in quotes, with the line breaks of a framed block
    // escaped.
    qCWarning(lcDryMill).noquote() << line;
}

void info(const QString &line)
{
    qCInfo(lcDryMill).noquote() << line;
}

QString errorText(const std::exception_ptr &error)
{
    try {
        // Rethrowing a null pointer is undefined, so a null skips to the general text below.
        if (error)
            std::rethrow_exception(error);
    } catch (const StateError &state) {
        return QStringLiteral("Bad state: ") + state.message();
    } catch (...) {
    }
    return RawError::fromExceptionPtr(error).text();
}

QString errorTextWithoutState(const std::exception_ptr &error)
{
    QString text = errorText(error);
    const qsizetype at = text.indexOf(QLatin1String("Bad state: "));
    // 11 is the length of "Bad state: ", so "Bad state: No lot" becomes "No lot".
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QStringList framedQueryError(const std::exception_ptr &error, const QString &titleBefore, const QString &titleAfter,
                             const QStringList &extraLines)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        const QString rule(60, QChar(0x2550));
        QStringList lines;
        lines << rule << titleBefore + errorTypeName(ErrorKind::query) + titleAfter
              << QStringLiteral("   Message: ") + e.message() << QStringLiteral("   Code: ") + e.code
              << QStringLiteral("   Details: ") + e.details << QStringLiteral("   Hint: ") + e.hint;
        lines << extraLines;
        // A C++ exception keeps no stack trace; the line says where it went on.
        lines << QStringLiteral("   StackTrace: rethrown to the caller") << rule;
        return lines;
    } catch (...) {
    }
    return {};
}

} // namespace DryMillLog
