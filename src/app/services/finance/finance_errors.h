#pragma once

#include "l10n/user_facing_error.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <exception>

// How finance pages word a failure. The widgets showFinanceError and financeErrorWidget
// (widgets/finance_error_views.h) show what classifyFinanceError gives.
namespace FinanceErrors {

// The developer context of every finance classification.
inline const QString kContext = QStringLiteral("Finance");

// The error's own text: a backend failure's message, a state error's message, any other
// exception's description, a thrown text itself.
QString errorText(const std::exception_ptr &error);

// The finance network error: the network title and guidance with the sentence
// "Financial settlements, contracts, and credit approvals require an active connection
// to verify records and prevent payment discrepancies." in place of the message.
UserFacingError networkError();

// AppErrorHandler's classification (context "Finance", the backend client's exception
// types as kind hints). A refusal of the backend carries the backend's message as the
// detail when a backend function wrote it for people, so the user reads why a money action
// was refused, under the title "Request Declined" (not the classification's sync title);
// the database's own wording never shows. A plain text that matches none of the handler's
// keywords becomes the generic error with that text.
UserFacingError classify(const std::exception_ptr &error);
UserFacingError classify(const QString &plainText);

// How a finance page shows a failed read: the finance network error for a lost
// connection, otherwise UserErrorText::classifyLoad under the finance context.
UserFacingError classifyLoad(const std::exception_ptr &error);

// The console block of a failed contract call or dialog, written with one write: a rule
// of 70 "═", `headline`, one "   key: value" line per input (null as null), "   Error: "
// and the error's text, the backend refusal's message, code, details and hint when it is
// one, "   Stack trace: " and the trace, and the rule again.
QString errorBlock(const QString &headline, const QList<QPair<QString, QVariant>> &inputs,
                   const std::exception_ptr &error, const QString &stackTrace);

// What a form shows for a failed save: a backend refusal's message (its whole text form
// when the message is empty); otherwise the error's text without a leading "Bad state: "
// or "Exception: ".
QString formMessage(const std::exception_ptr &error);

} // namespace FinanceErrors

// One sentence for a failed season-policy action: the error's text without its first
// "Exception: ", trimmed, turned into the sentence of the first matching refusal
// ("organization finance authorization", "facility finance authorization", "waterfall",
// "threshold_split", "immutable", "published policy", case ignored); otherwise the text
// itself, or "Policy action failed. Try again." when nothing is left.
QString mapFinancePolicyError(const QString &errorText);
QString mapFinancePolicyError(const std::exception_ptr &error);
