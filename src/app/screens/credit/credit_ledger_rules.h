#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <exception>

// The texts of the farmer's credit ledger: record pills, settlement and organisation
// labels, deduction line titles and the message of a section that failed to load.
namespace CreditLedgerRules {

struct StatusPill
{
    QString label;
    QColor background;
    QColor text;
};
// By "approval_status" in any case: approved, disbursed, rejected, else pending.
StatusPill approvalStatusPill(const QString &approvalStatus);

// "—" for an empty id; up to 8 characters unchanged; longer ones cut to 8 and "…".
QString settlementLabel(const QString &settlementId);
// A cooperative's name when `knownNames` (organisation id → name) holds it, else its id
// shortened like a settlement's (empty stays empty).
QString organisationLabel(const QString &organisationId);

// "Exception:" and the blanks after it removed from the very start; "Unknown error"
// without an error.
QString displayMessage(const std::exception_ptr &error);
QString displayMessage(const QString &errorText);

// A deduction line's status ("applied" when absent) and whether it may be disputed
// (exactly "applied").
QString deductionStatus(const QVariantMap &line);
bool canDispute(const QVariantMap &line);
QString deductionTitle(const QVariantMap &line);

// The count badges of the ledger: "1 order", "3 orders"; "1 Record", "0 Records".
QString orderCount(qint64 count);
QString recordCount(qint64 count);

// A record's title, subtitle and pickup code line (empty when it has no code).
QString recordTitle(const QVariantMap &record);
// A record's date as stored ("05/03/2026"); "Recently" when it has none.
QString recordDate(const QVariantMap &record);
QString recordSubtitle(const QVariantMap &record, bool showSeason);
QString recordPickupLine(const QVariantMap &record);

// Whether the season ceiling is shown beside the assigned limit: above 0 and more than 1
// away from it.
bool showsSeasonCeiling(double ceiling, double assignedLimit);

} // namespace CreditLedgerRules
