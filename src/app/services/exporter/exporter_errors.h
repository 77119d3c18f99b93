#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcExporter)

// How the exporter screens and operations put failures into words.
namespace ExporterErrors {

// The failure's full text as the screens show it: a state error reads "Bad state: "
// and its message, a backend refusal the backend's own message, anything else its text.
QString fullText(const std::exception_ptr &error);
// The full text with its first "Bad state: " removed.
QString shortText(const std::exception_ptr &error);
// Removes the first occurrence of `what` from `text`.
QString removeFirst(QString text, const QString &what);

// Logs a failed backend call the exporter way: "[tag] <head>: <error>", for a refusal of
// the backend's tables and procedures its message, code, details and hint on lines of
// their own (and then `refusalLines`, each as given), then the stack label
// "   [<stackTag> STACK]".
void logFailure(const QString &tag, const QString &head, const std::exception_ptr &error, const QString &stackTag,
                const QStringList &refusalLines = {});

} // namespace ExporterErrors
