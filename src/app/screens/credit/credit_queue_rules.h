#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// What the operator's credit request queue shows of its rows: the status groups, the
// five filters with their counts, the search, the selection of the wide layout and the
// texts and actions of a row card and of the inspector. Pure functions over queue maps.
namespace CreditQueueRules {

enum class StatusGroup { none, pending, approved, disbursed, rejected };

// "status", else "approval_status", as lower-cased text; none when the row has neither.
std::optional<QString> statusOf(const QVariantMap &row);
// The group of a status value (none for anything unknown and for a row without status).
StatusGroup groupOf(const QVariantMap &row);
// The row's identifier: "id", else "request_id"; an invalid value when it has neither.
QVariant rowIdentifier(const QVariantMap &row);

struct FilterEntry
{
    QString key;   // "All", "Pending", "Approved", "Disbursed", "Rejected"
    QString title; // the key and the count over the whole queue: "Pending (3)"
};
// The five entries in their fixed order, counted over `queue`. Without `counted` (a
// failed load left nothing to count) the titles are the keys alone: no made-up "(0)".
QList<FilterEntry> filterEntries(const QList<QVariantMap> &queue);
bool passesFilter(const QVariantMap &row, const QString &filterKey);
// True for every row while the trimmed query is empty; else the trimmed, lower-cased
// query must occur in the farmer's name, the identifier, the phone, the crop or the items.
bool passesSearch(const QVariantMap &row, const QString &query);
// The rows passing both, in the queue's order.
QList<QVariantMap> filteredRows(const QList<QVariantMap> &queue, const QString &filterKey, const QString &query);
// The wide layout's selection after a change of rows: kept while a row with the same
// identifier is still listed (its current map is returned), else the first row, else none.
std::optional<QVariantMap> settleSelection(const std::optional<QVariantMap> &selected, const QList<QVariantMap> &rows);

// ---- Row card ----
QString cardFarmerName(const QVariantMap &row);
QString cardFarmerDetails(const QVariantMap &row);
QString kycChipText(const QVariantMap &row);
QString submittedDate(const QVariantMap &row);
// "Pending Approval", "Approved (OTP Sent)", "Disbursed" or "Rejected"; a row without
// status reads as pending.
QString cardStatusLabel(const QVariantMap &row);
QString cropText(const QVariantMap &row);
QString itemBreakdown(const QVariantMap &row);
// "KES " and the amount grouped in whole units, or "Amount unavailable".
QString cardAmount(const QVariantMap &row);

enum class CardActions { review, viewDetails, viewDetailsWithPickup };
CardActions cardActions(const QVariantMap &row);

// ---- Inspector ----
QString inspectorInitial(const QVariantMap &row);
QString inspectorName(const QVariantMap &row);
QString inspectorPhone(const QVariantMap &row);
// "Disbursed", "Approved (OTP Sent)", "Rejected" or, for anything else, "Pending Approval".
QString inspectorStatusLabel(const QVariantMap &row);
QString inspectorAmount(const QVariantMap &row);
QString inspectorItem(const QVariantMap &row);
bool kycVerified(const QVariantMap &row);
QString inspectorKyc(const QVariantMap &row);
QString inspectorCrop(const QVariantMap &row);
QString inspectorLocation(const QVariantMap &row);
QString inspectorSubmitted(const QVariantMap &row);

enum class InspectorActions { review, pickup, viewDetails };
InspectorActions inspectorActions(const QVariantMap &row);

// The snack bar texts of a successful resend (card and inspector).
QString cardResendText(const QVariantMap &row);
QString inspectorResendText(const QVariantMap &row);

} // namespace CreditQueueRules
