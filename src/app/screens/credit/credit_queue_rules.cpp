/*
 * Decides what a queue of credit requests shows, working from each row's map and keeping no state
 * between calls. statusOf reads the raw status and groupOf sorts it into a group; filters, counts,
 * status labels and actions build on those two. filteredRows applies filter and search, and
 * settleSelection can then carry the selected row over into the result. The card and inspector
 * functions word many of the same fields, often with different fallback texts for missing values.
 */
#include "screens/credit/credit_queue_rules.h"

#include "l10n/money_format.h"
#include "utils/money.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace CreditQueueRules {

namespace {

QString queueText(const QVariantMap &row, const char *key)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

QString queueTrimmed(const QVariantMap &row, const char *key)
{
    return queueText(row, key).trimmed();
}

// The first of `keys` holding a non-empty text.
QString queueFirstOf(const QVariantMap &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = queueText(row, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// `text`, or `fallback` when it is empty.
QString queueTextOr(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

std::optional<QDateTime> queueIssuedAt(const QVariantMap &row)
{
    const QString text = queueTrimmed(row, "issued_at");
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // A time given with an offset moves to the local zone, so the day can change: 22:30Z on 4
    // March shows as 5 March where local time is three hours ahead. A text without an offset is
    // already taken as local.
    return at.toLocalTime();
}

QString queueKes(const QVariant &amount)
{
    return formatKes(Money::fromVariant(amount).value_or(Money()), 0);
}

bool queueIsPendingOrUnknown(const QVariantMap &row)
{
    const StatusGroup group = groupOf(row);
    // groupOf gives none both for a missing status and for one it doesn't know, so the missing one
    // needs its own test. A row whose status is an unrecognised word doesn't count here.
    return group == StatusGroup::pending || !statusOf(row);
}

} // namespace

std::optional<QString> statusOf(const QVariantMap &row)
{
    // Order matters: approval_status counts only when status is missing or null. An empty status
    // text is still a status and stops the search. With status null and approval_status "Approved"
    // the result is "approved".
    for (const char *key : {"status", "approval_status"}) {
        const auto it = row.constFind(QString::fromLatin1(key));
        if (it != row.constEnd() && !it->isNull())
            return it->toString().toLower();
    }
    return std::nullopt;
}

StatusGroup groupOf(const QVariantMap &row)
{
    const std::optional<QString> status = statusOf(row);
    if (!status)
        return StatusGroup::none;
    if (*status == QLatin1String("pending") || *status == QLatin1String("pending_approval"))
        return StatusGroup::pending;
    if (*status == QLatin1String("approved"))
        return StatusGroup::approved;
    if (*status == QLatin1String("disbursed"))
        return StatusGroup::disbursed;
    if (*status == QLatin1String("rejected") || *status == QLatin1String("declined"))
        return StatusGroup::rejected;
    // Any other word lands here, so such a row passes the "All" filter and no other.
    return StatusGroup::none;
}

QVariant rowIdentifier(const QVariantMap &row)
{
    const QVariant id = row.value(QStringLiteral("id"));
    if (!id.isNull())
        return id;
    return row.value(QStringLiteral("request_id"));
}

QList<FilterEntry> filterEntries(const QList<QVariantMap> &queue)
{
    // The slots follow the order of the keys below, with All first. Rows of group none are counted
    // in All alone: five rows, one of them unrecognised, give "All (5)" while the other counts add
    // up to 4.
    int counts[5] = {int(queue.size()), 0, 0, 0, 0};
    for (const QVariantMap &row : queue) {
        switch (groupOf(row)) {
        case StatusGroup::pending: ++counts[1]; break;
        case StatusGroup::approved: ++counts[2]; break;
        case StatusGroup::disbursed: ++counts[3]; break;
        case StatusGroup::rejected: ++counts[4]; break;
        case StatusGroup::none: break;
        }
    }
    // passesFilter compares against these exact words, so a renamed key must change in both
    // places; otherwise its filter matches nothing.
    const char *keys[5] = {"All", "Pending", "Approved", "Disbursed", "Rejected"};
    QList<FilterEntry> entries;
    for (int i = 0; i < 5; ++i) {
        const QString key = QString::fromLatin1(keys[i]);
        entries.append({key, QStringLiteral("%1 (%2)").arg(key).arg(counts[i])});
    }
    return entries;
}

bool passesFilter(const QVariantMap &row, const QString &filterKey)
{
    if (filterKey == QLatin1String("All"))
        return true;
    const StatusGroup group = groupOf(row);
    if (filterKey == QLatin1String("Pending"))
        return group == StatusGroup::pending;
    if (filterKey == QLatin1String("Approved"))
        return group == StatusGroup::approved;
    if (filterKey == QLatin1String("Disbursed"))
        return group == StatusGroup::disbursed;
    if (filterKey == QLatin1String("Rejected"))
        return group == StatusGroup::rejected;
    // An unknown key hides every row instead of showing all of them.
    return false;
}

bool passesSearch(const QVariantMap &row, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    const QVariant id = rowIdentifier(row);
    const QString values[] = {queueText(row, "farmer_name"), id.isNull() ? QString() : id.toString(),
                              queueText(row, "farmer_phone"), queueText(row, "crop_type"), queueText(row, "item_name")};
    // One matching field is enough, and a part of it will do: "urea" finds an item_name of "Urea
    // 50kg". The identifier takes part as text, so digits of a numeric id match too.
    for (const QString &value : values)
        if (value.contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

QList<QVariantMap> filteredRows(const QList<QVariantMap> &queue, const QString &filterKey, const QString &query)
{
    QList<QVariantMap> rows;
    for (const QVariantMap &row : queue)
        if (passesFilter(row, filterKey) && passesSearch(row, query))
            rows.append(row);
    return rows;
}

std::optional<QVariantMap> settleSelection(const std::optional<QVariantMap> &selected, const QList<QVariantMap> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    if (selected) {
        const QVariant id = rowIdentifier(*selected);
        // Hands back the row from the new list and not the old selected copy, so a changed status
        // comes through. When the selected request is no longer among the rows, the first row
        // takes over.
        for (const QVariantMap &row : rows)
            if (rowIdentifier(row) == id)
                return row;
    }
    return rows.first();
}

QString cardFarmerName(const QVariantMap &row)
{
    const QString name = queueTrimmed(row, "farmer_name");
    return name.isEmpty() ? QStringLiteral("Farmer details unavailable") : name;
}

QString cardFarmerDetails(const QVariantMap &row)
{
    QStringList parts;
    for (const char *key : {"farmer_reference", "farmer_phone", "location_label"}) {
        const QString value = queueTrimmed(row, key);
        if (!value.isEmpty())
            parts.append(value);
    }
    return parts.isEmpty() ? QStringLiteral("Farmer profile is incomplete") : parts.join(QStringLiteral(" • "));
}

bool kycVerified(const QVariantMap &row)
{
    // "VERIFIED" and " verified " both count; a missing value leaves an empty text and doesn't.
    return queueTrimmed(row, "kyc_status").compare(QLatin1String("verified"), Qt::CaseInsensitive) == 0;
}

QString kycChipText(const QVariantMap &row)
{
    if (kycVerified(row))
        return QStringLiteral("KYC verified");
    const QVariant kyc = row.value(QStringLiteral("kyc_status"));
    return QStringLiteral("KYC: ") + (kyc.isNull() ? QStringLiteral("Not available") : kyc.toString().trimmed());
}

QString submittedDate(const QVariantMap &row)
{
    const std::optional<QDateTime> at = queueIssuedAt(row);
    // The C locale keeps the month names English whatever the system language is, as in 05 Mar
    // 2024.
    return at ? QLocale::c().toString(*at, QStringLiteral("dd MMM yyyy")) : QStringLiteral("Submitted date unavailable");
}

QString cardStatusLabel(const QVariantMap &row)
{
    // Without this test a row with no status would get none from groupOf and end at the default,
    // as "Rejected".
    if (!statusOf(row))
        return QStringLiteral("Pending Approval");
    switch (groupOf(row)) {
    case StatusGroup::pending: return QStringLiteral("Pending Approval");
    case StatusGroup::approved: return QStringLiteral("Approved (OTP Sent)");
    case StatusGroup::disbursed: return QStringLiteral("Disbursed");
    default: return QStringLiteral("Rejected");
    }
}

QString cropText(const QVariantMap &row)
{
    return queueTextOr(queueFirstOf(row, {"crop_type", "primary_commodity"}), QStringLiteral("Not provided"));
}

QString itemBreakdown(const QVariantMap &row)
{
    return queueTextOr(queueTrimmed(row, "item_name"), QStringLiteral("Item details unavailable"));
}

QString cardAmount(const QVariantMap &row)
{
    const QVariant total = row.value(QStringLiteral("total_cost"));
    // Tested here because queueKes would turn a missing or unreadable total into an amount of
    // zero, which reads like a real figure.
    if (total.isNull() || !Money::fromVariant(total))
        return QStringLiteral("Amount unavailable");
    return queueKes(total);
}

CardActions cardActions(const QVariantMap &row)
{
    const QVariant canReview = row.value(QStringLiteral("can_review"));
    // Only a real boolean true counts: the text "true" or the number 1 doesn't open the review. A
    // pending row without it falls through to plain viewDetails, since it isn't approved.
    const bool mayReview = canReview.typeId() == QMetaType::Bool && canReview.toBool();
    if (queueIsPendingOrUnknown(row) && mayReview)
        return CardActions::review;
    return groupOf(row) == StatusGroup::approved ? CardActions::viewDetailsWithPickup : CardActions::viewDetails;
}

QString inspectorInitial(const QVariantMap &row)
{
    const QString name = queueTrimmed(row, "farmer_name");
    return name.isEmpty() ? QStringLiteral("F") : name.left(1).toUpper();
}

QString inspectorName(const QVariantMap &row)
{
    return queueTextOr(queueTrimmed(row, "farmer_name"), QStringLiteral("Farmer"));
}

QString inspectorPhone(const QVariantMap &row)
{
    return queueTextOr(queueTrimmed(row, "farmer_phone"), QStringLiteral("No contact provided"));
}

QString inspectorStatusLabel(const QVariantMap &row)
{
    // A missing status becomes an empty text, matches none of the words below and so ends as
    // "Pending Approval", the same as on the card.
    const QString status = statusOf(row).value_or(QString());
    if (status == QLatin1String("disbursed"))
        return QStringLiteral("Disbursed");
    if (status == QLatin1String("approved"))
        return QStringLiteral("Approved (OTP Sent)");
    if (groupOf(row) == StatusGroup::rejected)
        return QStringLiteral("Rejected");
    return QStringLiteral("Pending Approval");
}

QString inspectorAmount(const QVariantMap &row)
{
    return queueKes(row.value(QStringLiteral("total_cost")));
}

QString inspectorItem(const QVariantMap &row)
{
    return QStringLiteral("Item: ") + queueTextOr(queueTrimmed(row, "item_name"), QStringLiteral("Farm Inputs"));
}

QString inspectorKyc(const QVariantMap &row)
{
    if (kycVerified(row))
        return QStringLiteral("Verified Member");
    const QVariant kyc = row.value(QStringLiteral("kyc_status"));
    return kyc.isNull() ? QStringLiteral("Not verified") : kyc.toString().trimmed();
}

QString inspectorCrop(const QVariantMap &row)
{
    // Looks in the same keys as cropText, crop_type before primary_commodity, but a row with
    // neither reads "General".
    return queueTextOr(queueFirstOf(row, {"crop_type", "primary_commodity"}), QStringLiteral("General"));
}

QString inspectorLocation(const QVariantMap &row)
{
    return queueTextOr(queueTrimmed(row, "location_label"), QStringLiteral("Location not specified"));
}

QString inspectorSubmitted(const QVariantMap &row)
{
    const std::optional<QDateTime> at = queueIssuedAt(row);
    return at ? QLocale::c().toString(*at, QStringLiteral("dd MMM yyyy, HH:mm")) : QStringLiteral("Unavailable");
}

InspectorActions inspectorActions(const QVariantMap &row)
{
    if (queueIsPendingOrUnknown(row))
        return InspectorActions::review;
    // A row with no status has already left above as review, so the optional holds a value here.
    return statusOf(row) == QStringLiteral("approved") ? InspectorActions::pickup : InspectorActions::viewDetails;
}

QString cardResendText(const QVariantMap &row)
{
    return QStringLiteral("Pickup OTP resent to farmer (") + queueText(row, "farmer_phone") + QStringLiteral(") via SMS.");
}

QString inspectorResendText(const QVariantMap &row)
{
    return QStringLiteral("Pickup OTP resent via SMS to ") + queueTrimmed(row, "farmer_phone");
}

} // namespace CreditQueueRules
