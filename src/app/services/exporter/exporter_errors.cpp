/*
 * Turns a captured exception into words for the screens and into log lines under one category.
 * fullText chooses the wording and shortText trims its state prefix. logFailure rethrows the
 * exception to tell a backend refusal, whose fields it logs one by one, from other failures, for
 * which it falls back on fullText.
 */
#include "services/exporter/exporter_errors.h"

#include "platform/backend/backend_errors.h"
#include "utils/failure_text.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcExporter, "kavendu.exporter")

namespace ExporterErrors {

QString removeFirst(QString text, const QString &what)
{
    const qsizetype at = text.indexOf(what);
    // indexOf gives -1 when `what` is absent, and the text then comes back unchanged. Only one
    // occurrence goes: "Bad state: Bad state: x" becomes "Bad state: x".
    if (at >= 0)
        text.remove(at, what.size());
    return text;
}

QString fullText(const std::exception_ptr &error)
{
    // State errors are asked first, so their wording wins over the general one; the fixed text is
    // used only when neither source has any.
    if (const std::optional<QString> known = stateErrorText(error))
        return *known;
    return FailureText::of(error).value_or(QStringLiteral("Unknown error"));
}

QString shortText(const std::exception_ptr &error)
{
    return removeFirst(fullText(error), QStringLiteral("Bad state: "));
}

void logFailure(const QString &tag, const QString &head, const std::exception_ptr &error, const QString &stackTag,
                const QStringList &refusalLines)
{
    const QString prefix = QLatin1Char('[') + tag + QStringLiteral("] ");
    const PostgrestException *query = nullptr;
    QString text;
    try {
        // An exception_ptr can't be inspected directly, so it is rethrown to reach the typed
        // handlers. A null pointer skips both handlers, and only the stack label is logged.
        if (error)
            std::rethrow_exception(error);
    } catch (const PostgrestException &refusal) {
        query = &refusal;
        text = QStringLiteral("PostgrestException(message: ") + refusal.message() + QStringLiteral(", code: ")
            + refusal.code + QStringLiteral(", details: ") + refusal.details + QStringLiteral(", hint: ")
            + refusal.hint + QLatin1Char(')');
        // noquote stops QDebug from putting the string in quotation marks and escaping its
        // characters.
        qCWarning(lcExporter).noquote() << prefix + head + QStringLiteral(": ") + text;
        qCWarning(lcExporter).noquote() << prefix + QStringLiteral("message: ") + query->message();
        qCWarning(lcExporter).noquote() << prefix + QStringLiteral("code: ") + query->code;
        qCWarning(lcExporter).noquote() << prefix + QStringLiteral("details: ") + query->details;
        qCWarning(lcExporter).noquote() << prefix + QStringLiteral("hint: ") + query->hint;
        for (const QString &line : refusalLines)
            qCWarning(lcExporter).noquote() << line;
    } catch (...) {
        qCWarning(lcExporter).noquote() << prefix + head + QStringLiteral(": ") + fullText(error);
    }
    // C++ keeps no stack trace of a thrown failure; the label still marks where it ends.
    qCWarning(lcExporter).noquote() << QStringLiteral("   [") + stackTag + QStringLiteral(" STACK]");
}

} // namespace ExporterErrors
