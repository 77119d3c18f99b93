/*
 * Turns a failure into words: classified errors for the finance pages, sentences for forms and
 * policy actions, and a text block for the console. Most functions take an exception_ptr and
 * rethrow it inside a local try, so that the exception's type picks the wording. classify lets
 * AppErrorHandler sort the error first and then puts the backend's own refusal in place of the
 * general detail, while classifyLoad starts from UserErrorText and swaps in the finance network
 * error. errorText supplies the raw text used by errorBlock and by the policy mapping.
 */
#include "services/finance/finance_errors.h"

#include "l10n/app_error_handler.h"
#include "l10n/user_error_text.h"
#include "platform/backend/backend_errors.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/finance/finance_values.h"
#include "utils/backend_error_kind.h"
#include "utils/failure_text.h"
#include "utils/raw_error.h"
#include "utils/state_error.h"

#include <initializer_list>
#include <utility>

namespace {

// A refusal's own words when they were written for people (a database function's raise,
// an edge function's reply); nothing for a transport failure, a refusal of the database
// itself ("permission denied for table ...") and non-backend errors.
std::optional<QString> financeRefusalMessage(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type behind the pointer is found, and it requires a pointer that
        // is not null; classify returns before calling here when there is no error.
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return std::nullopt;
    } catch (const BackendException &) {
        // Here the exception is a backend refusal, yet the result can still be empty, in which
        // case classify keeps the general classification.
        return UserErrorText::readableSentence(error);
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

namespace FinanceErrors {

QString errorText(const std::exception_ptr &error)
{
    // This test has to come first, since rethrowing a null exception_ptr is undefined behaviour.
    if (!error)
        return QStringLiteral("null");
    if (const std::optional<QString> carried = FailureText::of(error))
        return *carried;
    try {
        // Reached only when FailureText finds no text. A thrown QString is not an exception class,
        // so it is caught by its own type.
        std::rethrow_exception(error);
    } catch (const QString &text) {
        return text;
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

UserFacingError networkError()
{
    return UserFacingError(ErrorCategory::network, QStringLiteral("err_network_title"), QStringLiteral("err_network_msg"),
                           QStringLiteral("err_network_guidance"),
                           QStringLiteral("Financial settlements, contracts, and credit approvals require an active "
                                          "connection to verify records and prevent payment discrepancies."),
                           ErrorIcon::wifiOff, ErrorAction::retry);
}

UserFacingError classify(const std::exception_ptr &error)
{
    const UserFacingError classified =
        AppErrorHandler::parse(RawError::fromExceptionPtr(error, backendErrorKind(error)), kContext);
    // A missing error and a lost connection keep the handler's wording, since neither holds a
    // refusal to quote. The null test also guards the rethrow in financeRefusalMessage.
    if (!error || classified.category() == ErrorCategory::network)
        return classified;
    const std::optional<QString> refusal = financeRefusalMessage(error);
    if (!refusal)
        return classified;
    // The backend declined the action in its own words: it is shown as a refusal, not under
    // the classification's sync title, icon and advice (nothing waits on the phone to upload).
    return UserFacingError(classified.category(), QStringLiteral("err_refused_title"), classified.messageKey(),
                           QStringLiteral("err_refused_guidance"), refusal, ErrorIcon::errorOutline, classified.action());
}

// With only a text there is no exception type to inspect, so neither the kind hint nor the refusal
// step applies.
UserFacingError classify(const QString &plainText)
{
    return AppErrorHandler::parse(plainText, kContext);
}

UserFacingError classifyLoad(const std::exception_ptr &error)
{
    const UserFacingError shown = UserErrorText::classifyLoad(error, kContext);
    // Only the network category is replaced, so a failed read gets the finance sentence about
    // needing a connection. classify does not do this: there a network failure keeps
    // AppErrorHandler's result.
    return shown.category() == ErrorCategory::network ? networkError() : shown;
}

QString errorBlock(const QString &headline, const QList<QPair<QString, QVariant>> &inputs,
                   const std::exception_ptr &error, const QString &stackTrace)
{
    const QString rule = QString(70, QChar(0x2550));
    QStringList lines;
    lines << rule << headline;
    for (const auto &input : inputs) {
        const QString value = FinanceValues::present(input.second)
                                  ? FinanceValues::textOr(input.second, QStringLiteral("null"))
                                  : QStringLiteral("null");
        lines << QStringLiteral("   ") + input.first + QStringLiteral(": ") + value;
    }
    lines << QStringLiteral("   Error: ") + errorText(error);
    try {
        // The error is rethrown a second time because errorText gives only one string, while code,
        // details and hint exist only on the Postgrest type. Any other type adds no lines here and
        // the block goes on to the trace.
        std::rethrow_exception(error);
    } catch (const PostgrestException &failure) {
        lines << QStringLiteral("   PostgrestException.message: ") + failure.message();
        lines << QStringLiteral("   PostgrestException.code: ") + failure.code;
        lines << QStringLiteral("   PostgrestException.details: ") + failure.details;
        lines << QStringLiteral("   PostgrestException.hint: ") + failure.hint;
    } catch (...) {
    }
    lines << QStringLiteral("   Stack trace: ") + stackTrace;
    lines << rule;
    return lines.join(QLatin1Char('\n'));
}

QString formMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &refusal) {
        if (!refusal.message().isEmpty())
            return refusal.message();
        // This path returns before the loop below, so no leading marker is cut from a refusal's
        // text form.
        return DispatchErrorText::full(error);
    } catch (...) {
    }
    // Only a leading marker goes: the type name of a backend failure ("NetworkException: ")
    // stays whole.
    QString text = DispatchErrorText::full(error);
    // Each marker is tried once, in this order, against what is left. "Bad state: Exception: x"
    // therefore becomes "x", but "Exception: Bad state: x" becomes "Bad state: x".
    for (const QLatin1String prefix : {QLatin1String("Bad state: "), QLatin1String("Exception: ")}) {
        if (text.startsWith(prefix))
            text.remove(0, prefix.size());
    }
    return text;
}

} // namespace FinanceErrors

QString mapFinancePolicyError(const QString &errorText)
{
    QString cleaned = errorText;
    // The marker is looked for anywhere in the text, unlike in formMessage, which cuts it only at
    // the start. The 11 below is the length of "Exception: " with its space and must change along
    // with it.
    const qsizetype prefix = cleaned.indexOf(QLatin1String("Exception: "));
    if (prefix >= 0)
        cleaned.remove(prefix, 11);
    cleaned = cleaned.trimmed();
    // Matching uses this lower-case copy, while the text returned when nothing matches keeps its
    // original case.
    const QString lower = cleaned.toLower();
    // New needles must be written in lower case, or they can never match. The order counts too: a
    // text holding both "waterfall" and "immutable" gets the waterfall sentence, because the loop
    // stops at the first hit.
    static const std::initializer_list<std::pair<const char *, const char *>> refusals = {
        {"organization finance authorization",
         "Your account does not have cooperative finance access for this organization."},
        {"facility finance authorization", "Switch to a facility finance role before changing season policies."},
        {"waterfall", "Deduction waterfall is invalid. Use each of levies, prior loans, and agrovet credit once."},
        {"threshold_split", "Threshold split requires a finance approval amount greater than zero."},
        {"immutable", "Approved or active policies cannot be edited. Create a new revision draft instead."},
        {"published policy", "Approved or active policies cannot be edited. Create a new revision draft instead."},
    };
    for (const auto &[needle, sentence] : refusals) {
        if (lower.contains(QLatin1String(needle)))
            return QString::fromUtf8(sentence);
    }
    if (cleaned.isEmpty())
        return QStringLiteral("Policy action failed. Try again.");
    return cleaned;
}

// An exception that carries no text arrives as "unknown error", matches no needle and is returned
// unchanged.
QString mapFinancePolicyError(const std::exception_ptr &error)
{
    return mapFinancePolicyError(FinanceErrors::errorText(error));
}
