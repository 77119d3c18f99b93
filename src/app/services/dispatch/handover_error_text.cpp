/*
 * Turns a failed hand-over into the text for the dialog and writes its details to the log. shown
 * rethrows the stored exception to learn its type, takes a raw message from it and passes that
 * through mapped. A text that mapped changed is returned at once; an unchanged one goes on to
 * UserErrorText together with the failure itself.
 */
#include "services/dispatch/handover_error_text.h"

#include "l10n/user_error_text.h"
#include "platform/backend/backend_errors.h"
#include "services/dispatch/coop_dispatch_rules.h"
#include "services/dispatch/dispatch_error_text.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcHandover, "kavendu.dispatch.handover")

namespace HandoverErrorText {

QString mapped(const QString &message)
{
    // Only the comparison uses the lowered copy, so the patterns below must be written in small
    // letters; the message itself is returned with its case intact.
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("manager coverage requires")))
        return QStringLiteral("💡 Manager coverage requires providing an Override Reason and entering a Signed Handover Note "
                              "Reference below before dispatching.");
    if (lower.contains(QLatin1String("lot is not available in reception")))
        return QStringLiteral("This lot cannot be sent to Processing because it is no longer in Reception. Only lots currently held "
                              "by Reception can be handed to Processing. Completed or dispatched lots cannot be sent back "
                              "directly; if further work is needed, a manager must use Quality Release > Reprocess.");
    return message;
}

QString shown(const std::exception_ptr &failure, const QString &logPrefix)
{
    qCWarning(lcHandover).noquote() << logPrefix + DispatchErrorText::full(failure);
    QString message;
    try {
        // Rethrowing is the way to reach the type inside an exception_ptr; the pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const PostgrestException &e) {
        qCWarning(lcHandover).noquote() << QStringLiteral("   message: ") + e.message();
        qCWarning(lcHandover).noquote() << QStringLiteral("   code: ") + e.code;
        qCWarning(lcHandover).noquote() << QStringLiteral("   details: ") + e.details;
        qCWarning(lcHandover).noquote() << QStringLiteral("   hint: ") + e.hint;
        message = e.message();
    } catch (...) {
        message = CoopDispatch::errorText(DispatchErrorText::message(failure));
    }
    qCWarning(lcHandover).noquote() << QStringLiteral("   [issueLotToProcessing UI ERROR STACK] rethrown to the dialog");
    const QString text = mapped(message);
    // A difference is the sign that an explanation was found, so mapped has to return unknown
    // messages untouched.
    if (text != message)
        return text;
    // Words a person may read are shown as they are; a database's or a transport's own text
    // is shown as its classification.
    return UserErrorText::quotedOrClassified(failure, message, QStringLiteral("Processing hand-over"));
}

} // namespace HandoverErrorText
