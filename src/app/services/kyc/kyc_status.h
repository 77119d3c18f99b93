#pragma once

#include "services/access_states.h"

#include <QtCore/QString>

#include <optional>

struct FarmerProfile;

// The canonical KYC statuses and their ranks: "Verified" 3, "Pending Audit" 2, "Draft" 0.
namespace KycStatus {

inline constexpr char verified[] = "Verified";
inline constexpr char pendingAudit[] = "Pending Audit";
inline constexpr char draft[] = "Draft";

// Any status word (trimmed, any case) reduced to one of the three.
QString canonical(const QString &word);
int rank(const QString &word);
// The candidate's canonical status when it ranks strictly higher, else the current's.
QString pickHigher(const QString &current, const QString &candidate);
// A word by which the backend refuses or withdraws a verification ("rejected",
// "suspended", "changes_requested", ...).
bool isRefusalWord(const QString &word);

} // namespace KycStatus

// What a status judgement can look at besides the session's own status.
struct KycStatusSources
{
    const FarmerProfile *existingLocal = nullptr;      // the device record
    std::optional<QString> remoteProfileStatus;       // profiles.kyc_status
    std::optional<QString> remoteKycStatus;           // farmer_kyc_profiles.kyc_status
    // The device holds an answer the backend has not received yet (a save in progress or
    // a queued profile event); the backend's word cannot have decided on it.
    bool localAnswerPending = false;
};

namespace KycStatus {

// The effective status: the highest of the session, the device, both backend rows and what
// the enrolment implies, so it never drops, except by a refusal ("rejected", "suspended",
// "changes_requested", ... in a row or on the enrolment): that answer holds, withdraws
// "Verified" and lowers a local "Pending Audit" unless a newer local answer is still on
// its way.
// `enrolment` is the farmer enrolment's access state, none without an enrolment row.
QString resolve(const QString &sessionStatus, const KycStatusSources &sources,
                const std::optional<FarmerAccessState> &enrolment);

} // namespace KycStatus
