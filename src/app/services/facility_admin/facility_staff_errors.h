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

// The lines logged when a staff procedure fails: "❌ [FacilityStaff] <operation> RPC
// failed: <error>" and, for a backend refusal, its message, code, details and hint.
QStringList rpcFailureBlock(const QString &operation, const std::exception_ptr &error);
void logRpcFailure(const QString &operation, const std::exception_ptr &error);

} // namespace FacilityStaffErrors
