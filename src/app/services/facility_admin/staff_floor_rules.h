#pragma once

#include "services/farmer/batch_item.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// Pure rules of the staff roster, the staff member page and the operations monitor: the
// choices they offer and what they show of a row. No widgets, no backend.
namespace StaffFloorRules {

// A code sent to the backend with its label (and, for roles, the line under the title).
struct Choice {
    QString code;
    QString label;
    QString description;
};

// The roles an invitation may propose, in the order the form offers them.
const QList<Choice> &invitationRoles();
// The department duties, "processing_operator" being the preselected one.
const QList<Choice> &departmentDuties();
// The competency types, "processing_sop" being the preselected one.
const QList<Choice> &competencyTypes();
// The label of `code` among `choices`; the code itself when it is not one of them.
QString choiceLabel(const QList<Choice> &choices, const QString &code);

// The invitation form's entries are complete: a trimmed name of at least 2 characters and
// a phone holding at least 9 digits (other characters are not counted).
bool invitationEntriesValid(const QString &name, const QString &phone);

// A member's avatar: the name's first character in capitals, else the phone's first
// digit, else "M".
QString avatarLetter(const QString &name, const QString &phone);
// The phone a member page shows: member_phone as text, "Member" when the row has none.
QString memberPhoneText(const QVariantMap &member);

// A duty card: duty_title, else duty, else "Operator", underscores as blanks, capitals.
QString dutyTitle(const QVariantMap &duty);
// "Department: " and the embedded department's name, else "Department".
QString dutyDepartmentLine(const QVariantMap &duty);
// competency_type with every "_" read as a blank, its case kept ("quality moisture grading").
QString competencyTitle(const QVariantMap &competency);
// "Completed <completed_at>" and, when it expires, " · Expires <expires_at>", as stored.
QString competencyDatesLine(const QVariantMap &competency);
bool competencyExpired(const QVariantMap &competency);

// The staffing readiness against the members listed with it: a count of processing
// operators or quality approvers above the number of members cannot be confirmed from the
// list. The sentence saying so ("The readiness check counts 3 processing operators, but 2
// members are listed. Reload to check again."), or "" when the counts fit the list.
QString readinessBeyondRoster(const QVariantMap &readiness, int listedMembers);

// ---- Operations monitor ----
// waybill_number, else dispatch_id, else empty: the name the card, the void dialog, the
// procedure and the confirmation use.
QString dispatchReference(const QVariantMap &dispatch);
// "3 batches", "1 batch", or "Lot: L-1" / "Lots: L-1, L-2" when the dispatch carries lots.
QString dispatchLoadText(const QVariantMap &dispatch);
// The load text, the weight with one decimal and the bags: "2 batches • 420.5 kg • 8 bags".
QString dispatchLoadLine(const QVariantMap &dispatch);
// "KBX 123A • Peter Otieno", with "Unknown Truck" / "Unknown Driver" for what is missing.
QString dispatchVehicleLine(const QVariantMap &dispatch);
// The destination, "Destination Mill" when absent.
QString dispatchDestination(const QVariantMap &dispatch);

// Local batches whose effective status is "held" or "rejected".
int heldOrRejectedCount(const QList<BatchItem> &batches);
// Local batches whose effective status is "received_at_coop".
int receivedAtFacilityCount(const QList<BatchItem> &batches);
// "<count> / <weight> kg": available_batch_count (else `localReceived`) and
// available_batch_weight_kg (else 0) with no decimals.
QString availableStockText(const QVariantMap &summary, int localReceived);
// allocated_weight_kg (else 0) with no decimals and " kg".
QString allocatedWeightText(const QVariantMap &summary);

} // namespace StaffFloorRules
