#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>

// How the staff operations report a failure, shared by the manager's side (invitations,
// duties) and the invited worker's side (accepting an invitation).
namespace FacilityStaffErrors {

// The text a staff screen shows for a failure: a backend refusal's message followed by
// " (" + hint + ")" when it has a hint, a state error's message, else the error's text.
QString responseErrorText(const std::exception &error);
QString responseErrorText(const std::exception_ptr &error);

// What a staff screen shows of a failure: responseErrorText where a person may read it (a
// function's own refusal, a guard's sentence), else the classification's words for the
// failure, never a database's own refusal or an internal text
// (UserErrorText::quotedOrClassified).
QString shownText(const std::exception_ptr &error);

// The lines logged when a staff procedure fails: "❌ [FacilityStaff] <operation> RPC
// failed: <error>" and, for a backend refusal, its message, code, details and hint.
QStringList rpcFailureBlock(const QString &operation, const std::exception_ptr &error);
void logRpcFailure(const QString &operation, const std::exception_ptr &error);

} // namespace FacilityStaffErrors
