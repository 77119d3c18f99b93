/*
 * Turns a failure into one sentence for the user and into log lines under a tag. The overloads
 * taking exceptions first convert them to a RawError, so the rules live in one place. For the
 * sentence, a query error's own message comes first, then a message found inside wrapped text,
 * then the whole text with its known prefixes removed.
 */
#include "utils/reception_api_error.h"

#include "utils/raw_error.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcReceptionErrors, "kavendu.errors.reception")

namespace {

// Reads the message out of a query error's text form that was wrapped into another
// error's text: from the marker up to ", code:", honouring backslash escapes.
QString messageAfterMarker(const QString &text)
{
    const QString marker = errorTypeName(ErrorKind::query) + QStringLiteral("(message: ");
    const qsizetype start = text.indexOf(marker);
    if (start < 0)
        return {};
    const QLatin1String codeField(", code:");
    QString out;
    for (qsizetype i = start + marker.size(); i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An escaped character is copied without the end test below, so "No slot\, code: A, code:
        // 42" gives "No slot, code: A". A backslash that ends the text is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            out.append(text.at(++i));
            continue;
        }
        // A comma alone is part of the message; only the full ", code:" ends it. Without that
        // field the message runs to the end of the text.
        if (c == QLatin1Char(',') && QStringView(text).mid(i).startsWith(codeField))
            break;
        out.append(c);
    }
    return out.trimmed();
}

QString removeFirst(QString text, QLatin1String what)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.remove(at, what.size());
    return text;
}

} // namespace

QString ReceptionApiError::userMessage(const RawError &error)
{
    // A query error with a blank message falls through to the text rules below.
    if (error.kind() == ErrorKind::query) {
        const QString message = error.message().trimmed();
        if (!message.isEmpty())
            return message;
    }
    const QString wrapped = messageAfterMarker(error.text());
    if (!wrapped.isEmpty())
        return wrapped;
    // Each prefix is removed once, wherever it first occurs: "Exception: Bad state: Offline"
    // becomes "Exception: Offline", then "Offline".
    return removeFirst(removeFirst(error.text(), QLatin1String("Bad state: ")), QLatin1String("Exception: "));
}

QString ReceptionApiError::userMessage(const std::exception_ptr &error)
{
    return userMessage(RawError::fromExceptionPtr(error));
}

QString ReceptionApiError::userMessage(const std::exception &error)
{
    return userMessage(RawError::fromException(error));
}

void ReceptionApiError::log(const QString &tag, const RawError &error, const QString &stackTrace)
{
    const QString prefix = QLatin1Char('[') + tag + QStringLiteral("] ");
    // The line is joined before it is streamed and noquote() is set, so QDebug adds neither
    // spaces, quotes nor escapes to it.
    qCWarning(lcReceptionErrors).noquote() << prefix + error.text();
    if (error.kind() == ErrorKind::query) {
        const QString name = errorTypeName(ErrorKind::query);
        qCWarning(lcReceptionErrors).noquote() << prefix + name + QStringLiteral(" message: ") + error.message();
        qCWarning(lcReceptionErrors).noquote() << prefix + name + QStringLiteral(" code: ") + error.code();
        qCWarning(lcReceptionErrors).noquote() << prefix + name + QStringLiteral(" details: ") + error.details();
        qCWarning(lcReceptionErrors).noquote() << prefix + name + QStringLiteral(" hint: ") + error.hint();
    }
    if (!stackTrace.isEmpty())
        qCWarning(lcReceptionErrors).noquote() << QLatin1Char('[') + tag + QStringLiteral("]\n") + stackTrace;
}

void ReceptionApiError::log(const QString &tag, const std::exception_ptr &error, const QString &stackTrace)
{
    log(tag, RawError::fromExceptionPtr(error), stackTrace);
}
