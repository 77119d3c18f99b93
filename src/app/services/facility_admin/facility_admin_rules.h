#pragma once

#include "utils/money.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// Pure rules of the facility administration pages: what they show of a row and how
// their small computations go. No widgets, no backend.
namespace FacilityAdminRules {

// ---- Staff ----
// The phone an invitation is stored under: the session phone's canonical form
// ("0712 345 678" -> "+254712345678"); a text without digits is sent trimmed as typed.
QString invitationPhone(const QString &typed);
// The first non-null of member_name, invited_name, full_name, name, display_name, trimmed.
QString staffDisplayName(const QVariantMap &row);
// "quality_inspector" -> "QUALITY INSPECTOR".
QString roleDisplayText(const QString &role);
// The object path of a competency's evidence: facility "/" phone "/" micros "-" name,
// the name's characters outside [A-Za-z0-9._-] replaced by "_".
QString competencyEvidencePath(const QString &facilityId, const QString &memberPhone, qint64 micros,
                               const QString &fileName);

// ---- Invitations ----
enum class InvitationFilter { all, pending, accepted, revoked };
QString invitationFilterValue(InvitationFilter filter);
// The status every part of the invitations page reads: lower-cased and trimmed, an absent
// or blank status counting as "pending" (the backend creates invitations pending). The
// badge, the revoke button, the counters and the filters all follow it, so a card that
// reads PENDING is counted and listed as pending.
QString invitationStatusKey(const QVariantMap &row);
// The status against the filter; revoked shows revoked and expired.
bool invitationPasses(const QVariantMap &row, InvitationFilter filter);
struct InvitationCounts {
    int total = 0;
    int pending = 0;
    int accepted = 0;
};
InvitationCounts invitationCounts(const QList<QVariantMap> &rows);
// The roster's badge: the rows whose status, lower-cased, is "pending" (a row without a
// status is not counted).
int pendingInvitationCount(const QList<QVariantMap> &rows);
// The badge: the status upper-cased.
QString invitationStatusBadge(const QVariantMap &row);
bool invitationRevocable(const QVariantMap &row);
// "Exp: " and the date part of expires_at (the text before the first "T", the whole text
// without one); empty when absent.
QString invitationExpiryText(const QVariantMap &row);
QString emptyInvitationsTitle(InvitationFilter filter);

// ---- Access review ----
QStringList accessReviewQuickTags();
// The tag removed when selected, appended otherwise.
QStringList toggleTag(const QStringList &selected, const QString &tag);
// The notes after the tags changed: unchanged without tags; the summary alone when the
// notes are empty or a summary; else the notes and the summary on a new line unless they
// hold it already.
QString notesFromTags(const QString &notes, const QStringList &selected);

// ---- Registration ----
// The county text from region and country.
QString composeCounty(const QString &region, const QString &country);
struct CountyParts {
    QString region;
    QString country;
};
// A stored county split at its last comma.
CountyParts splitCounty(const QString &county);

// ---- Operations monitor ----
struct BinFill {
    double fill = 0; // occupancy / capacity held between 0 and 1; 0 without a capacity above 0
    // "850 / 1000 kg (85.0%)": the share written is the fill ("650 / 500 kg (100.0%)",
    // "300 / 0 kg (0.0%)").
    QString figures;
    bool overThreshold = false; // above 0.85: drawn red
};
BinFill binFill(const QVariantMap &location);

// ---- Roster ----
// "Exception limit of KES 12,501 is active for 2026." (whole shillings, grouped).
QString exceptionActiveMessage(const Money &amount, const QString &season);

} // namespace FacilityAdminRules
