/*
 * Turns backend rows and typed text into the wording, filters, counts and stored forms used in
 * facility administration, without keeping any changing state. Invitation and bin fields are read
 * through adminRuleText() and adminRuleNumber(), which replace missing values with empty text or
 * 0. invitationStatusKey() is the shared reading of a status behind the filters, the counts, the
 * badge and the revocation check, so a change there moves them together; pendingInvitationCount()
 * reads the status itself. composeCounty() writes the region and country text that splitCounty()
 * takes apart.
 */
#include "services/facility_admin/facility_admin_rules.h"

#include "l10n/key_labels.h"
#include "l10n/money_format.h"
#include "l10n/shown_dates.h"
#include "services/phone_text.h"

#include <QtCore/QDate>

#include <algorithm>
#include <cmath>

namespace {

QString adminRuleText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

double adminRuleNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text that is no number, NaN and infinity all become 0, so the arithmetic in binFill() works
    // on finite values only.
    return ok && std::isfinite(number) ? number : 0;
}

} // namespace

QString FacilityAdminRules::invitationPhone(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    const QString canonical = PhoneText::normalize(trimmed);
    // A number that cannot be brought to the canonical form is passed on as typed, without its
    // outer spaces, rather than lost.
    return canonical.isEmpty() ? trimmed : canonical;
}

QString FacilityAdminRules::staffDisplayName(const QVariantMap &row)
{
    // The keys are tried in order of preference, and the first value that is not null wins, even
    // when it is blank.
    for (const char *key : {"member_name", "invited_name", "full_name", "name", "display_name"}) {
        const QVariant value = row.value(QLatin1String(key));
        if (value.isValid() && !value.isNull())
            return value.toString().trimmed();
    }
    return QString();
}

QString FacilityAdminRules::roleDisplayText(const QString &role)
{
    QString text = role;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text.toUpper();
}

QString FacilityAdminRules::competencyEvidencePath(const QString &facilityId, const QString &memberPhone, qint64 micros,
                                                   const QString &fileName)
{
    QString safe;
    safe.reserve(fileName.size());
    // Only ASCII letters, digits, dot, underscore and hyphen survive; each other character becomes
    // one underscore. "my cert (1).pdf" turns into "my_cert__1_.pdf". A slash is replaced too, so
    // the file name cannot add another folder level to the path.
    for (const QChar c : fileName) {
        const bool keep = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
            || c == QLatin1Char('-');
        safe.append(keep ? c : QLatin1Char('_'));
    }
    // The number before the name keeps two uploads of the same file apart as long as their micros
    // differ.
    return facilityId + QLatin1Char('/') + memberPhone + QLatin1Char('/') + QString::number(micros) + QLatin1Char('-') + safe;
}

QString FacilityAdminRules::invitationFilterValue(InvitationFilter filter)
{
    switch (filter) {
    case InvitationFilter::all: return QStringLiteral("all");
    case InvitationFilter::pending: return QStringLiteral("pending");
    case InvitationFilter::accepted: return QStringLiteral("accepted");
    case InvitationFilter::revoked: return QStringLiteral("revoked");
    }
    // Reached only by a value outside the enumerators. Without a default case in the switch,
    // compilers can warn when a new filter is not handled.
    return QStringLiteral("all");
}

QString FacilityAdminRules::invitationStatusKey(const QVariantMap &row)
{
    const QString status = adminRuleText(row.value(QStringLiteral("status"))).trimmed().toLower();
    // A row without a status, or with a blank one, counts as pending and is therefore also
    // revocable.
    return status.isEmpty() ? QStringLiteral("pending") : status;
}

bool FacilityAdminRules::invitationPasses(const QVariantMap &row, InvitationFilter filter)
{
    const QString status = invitationStatusKey(row);
    switch (filter) {
    case InvitationFilter::all: return true;
    case InvitationFilter::pending: return status == QLatin1String("pending");
    case InvitationFilter::accepted: return status == QLatin1String("accepted");
    // Expired invitations have no filter of their own and are listed with the revoked ones. A
    // status unknown to this switch appears under "all" only.
    case InvitationFilter::revoked: return status == QLatin1String("revoked") || status == QLatin1String("expired");
    }
    return true;
}

FacilityAdminRules::InvitationCounts FacilityAdminRules::invitationCounts(const QList<QVariantMap> &rows)
{
    InvitationCounts counts;
    // The total takes in every row, so pending and accepted need not add up to it: one pending,
    // one accepted and one expired row give 3, 1 and 1.
    counts.total = int(rows.size());
    for (const QVariantMap &row : rows) {
        if (invitationPasses(row, InvitationFilter::pending))
            ++counts.pending;
        else if (invitationPasses(row, InvitationFilter::accepted))
            ++counts.accepted;
    }
    return counts;
}

int FacilityAdminRules::pendingInvitationCount(const QList<QVariantMap> &rows)
{
    // The status as stored, in any letter case; a row without one is not counted.
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const QVariantMap &row) {
        // invitationStatusKey() is not used here because its default would turn a missing status
        // into a pending one.
        return adminRuleText(row.value(QStringLiteral("status"))).toLower() == QLatin1String("pending");
    }));
}

QString FacilityAdminRules::invitationStatusBadge(const QVariantMap &row)
{
    return invitationStatusKey(row).toUpper();
}

bool FacilityAdminRules::invitationRevocable(const QVariantMap &row)
{
    return invitationStatusKey(row) == QLatin1String("pending");
}

// A missing expiry gives empty text, whereas an unreadable one still gives "Exp: " with the
// missing mark. The time is cut off without any conversion, so the day does not shift with the
// device's time zone.
QString FacilityAdminRules::invitationExpiryText(const QVariantMap &row)
{
    const QString expires = adminRuleText(row.value(QStringLiteral("expires_at")));
    if (expires.isEmpty())
        return QString();
    // The stored day (the date part before any time) in the medium style, as every date is
    // shown; a text that holds no date reads the missing mark.
    const qsizetype t = expires.indexOf(QLatin1Char('T'));
    const QDate day = QDate::fromString((t < 0 ? expires : expires.left(t)).trimmed(), Qt::ISODate);
    return QStringLiteral("Exp: ") + (day.isValid() ? L10n::formatMediumDate(day) : L10n::missingValue());
}

QString FacilityAdminRules::disputeObjectLabel(const QString &objectType)
{
    static const KeyLabels::Table objectTypes = {
        {"harvest_batch", "Harvest batch"}, {"aggregate_lot", "Lot"}, {"dispatch", "Dispatch"},
        {"facility_receipt", "Facility receipt"}, {"settlement", "Settlement"},
    };
    return KeyLabels::label(objectTypes, objectType);
}

QString FacilityAdminRules::emptyInvitationsTitle(InvitationFilter filter)
{
    if (filter == InvitationFilter::all)
        return QStringLiteral("No invitations created yet");
    // The filter's key doubles as the word in the sentence, as in "No pending invitations found",
    // so changing a key changes this title.
    return QStringLiteral("No ") + invitationFilterValue(filter) + QStringLiteral(" invitations found");
}

QStringList FacilityAdminRules::accessReviewQuickTags()
{
    return {QStringLiteral("All Staff Verified"), QStringLiteral("Roles Up-to-Date"), QStringLiteral("Duties Confirmed"),
            QStringLiteral("Competencies Audited"), QStringLiteral("No Access Revocations Needed")};
}

QStringList FacilityAdminRules::toggleTag(const QStringList &selected, const QString &tag)
{
    // Works on a copy, leaving the caller's list as it was. A newly chosen tag goes to the end, so
    // the summary in notesFromTags() names tags in the order they were picked.
    QStringList next = selected;
    if (next.contains(tag))
        next.removeAll(tag);
    else
        next.append(tag);
    return next;
}

QString FacilityAdminRules::notesFromTags(const QString &notes, const QStringList &selected)
{
    if (selected.isEmpty())
        return notes;
    const QString summary = QStringLiteral("Audit summary: ") + selected.join(QStringLiteral(", ")) + QLatin1Char('.');
    const QString current = notes.trimmed();
    // Blank notes, or notes that begin with an earlier summary, are replaced by the new one, so
    // changing the tags does not pile up summaries there.
    if (current.isEmpty() || current.startsWith(QLatin1String("Audit summary:")))
        return summary;
    // The same summary is not added twice. With typed notes "Checked" and the tag "Duties
    // Confirmed", the first call appends the line "Audit summary: Duties Confirmed." and a
    // repeated call returns the notes unchanged.
    if (current.contains(summary))
        return notes;
    return current + QLatin1Char('\n') + summary;
}

QString FacilityAdminRules::composeCounty(const QString &region, const QString &country)
{
    const QString r = region.trimmed();
    const QString c = country.trimmed();
    if (r.isEmpty())
        return c;
    // The country is left out when the region already names it in any letter case: "Kiambu" with
    // "Kenya" gives "Kiambu, Kenya", and passing that result in again as the region adds nothing.
    if (c.isEmpty() || r.toLower().contains(c.toLower()))
        return r;
    return r + QStringLiteral(", ") + c;
}

FacilityAdminRules::CountyParts FacilityAdminRules::splitCounty(const QString &county)
{
    CountyParts parts;
    // Splitting at the last comma lets the region contain commas itself: "Westlands, Nairobi,
    // Kenya" gives region "Westlands, Nairobi" and country "Kenya". Without a comma the whole text
    // is the region, untrimmed, and the country stays empty.
    const qsizetype comma = county.lastIndexOf(QLatin1Char(','));
    if (comma < 0) {
        parts.region = county;
        return parts;
    }
    parts.region = county.left(comma).trimmed();
    parts.country = county.mid(comma + 1).trimmed();
    return parts;
}

FacilityAdminRules::BinFill FacilityAdminRules::binFill(const QVariantMap &location)
{
    BinFill out;
    const double capacity = adminRuleNumber(location.value(QStringLiteral("capacity_kg")));
    const double occupancy = adminRuleNumber(location.value(QStringLiteral("current_occupancy_kg")));
    // The share drawn and written, held between 0 and 1; 0 without a capacity above 0.
    out.fill = capacity > 0 ? std::clamp(occupancy / capacity, 0.0, 1.0) : 0.0;
    // Exactly 85% is not yet over: 1700 of 2000 kg stays below the warning, while 1750 gives 0.875
    // and passes it.
    out.overThreshold = out.fill > 0.85;
    // The kilograms are written as stored while the percentage uses the limited share, so 2500 in
    // a bin of 2000 reads "2500 / 2000 kg (100.0%)".
    out.figures = QString::number(occupancy, 'f', 0) + QStringLiteral(" / ") + QString::number(capacity, 'f', 0)
        + QStringLiteral(" kg (") + QString::number(out.fill * 100.0, 'f', 1) + QStringLiteral("%)");
    return out;
}

QString FacilityAdminRules::exceptionActiveMessage(const Money &amount, const QString &season)
{
    return QStringLiteral("Exception limit of ") + formatFacilityMoney(QStringLiteral("KES"), 0, amount)
        + QStringLiteral(" is active for ") + season + QLatin1Char('.');
}
