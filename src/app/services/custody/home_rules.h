#pragma once

#include "services/access_states.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <optional>

struct BatchItem;

// The status card of the application workspace for one access state.
struct ApplicationStatusCard
{
    QString title;
    QString message;
    QString icon;
    QColor color;
};

// One step of the approval progress.
struct ApplicationProgressStep
{
    QString label;
    bool done = false;
    QString status;
};

// The rules of the aggregator home: header, overview, key figures, storage and the
// application workspace, all from the dashboard record and the local batches.
namespace HomeRules {

// "Good morning," (0-11), "Good afternoon," (12-16), "Good evening," (17-23).
QString greeting(int hour);
// Two letters of a name ("AG" for an empty one).
QString initials(const QString &name);
// The header name line's point size by its UTF-16 length: 16 up to 25, 14 up to 35, else 12.5.
double headerFontSize(const QString &nameLine);

// 12 -> "12", 12.5 -> "12.5".
QString capacityText(double mt);
QString overviewTitle(const QVariantMap &dashboard);
QString overviewSubtitle(const QVariantMap &dashboard);
// The facility's received weight: the record's, else the weights of all local batches.
double receivedWeightKg(const QVariantMap &dashboard, const QList<BatchItem> &batches);
int receivedBatchCount(const QVariantMap &dashboard, const QList<BatchItem> &batches);
// "1.00 MT" from 1000 kg on, else "999 KG".
QString weightFigure(double kg);
// storage_capacity_mt, 50 without one.
double capacityMt(const QVariantMap &dashboard);
// Received tonnes against capacity in percent, 0..100 (0 without capacity).
double utilisationPercent(double receivedKg, double capacityMt);
// Kilograms of all local batches, whatever their status.
double storedKg(const QList<BatchItem> &batches);
// Fill 0..1 (0 without capacity).
double storageFill(double storedKg, double capacityMt);
// Red above 0.85, amber above 0.65, else green.
QColor storageBarColor(double fill);
// A row of the compliance panel: the record's value as text (a list joined with ", "); when
// missing or blank "Verified Active" for the permit, "On File" for the tax PIN and
// "Coffee (Arabica, Robusta)" for the commodities.
QString complianceValue(const QVariantMap &dashboard, const QString &key);

// "Wet mill", "Dry mill", "Collection hub" or none.
std::optional<QString> facilityRoleLabel(const QString &primaryFacilityType);
ApplicationStatusCard statusCard(AggregatorAccessState state, const std::optional<QString> &roleLabel);
// The four approval steps.
QList<ApplicationProgressStep> progressSteps(AggregatorAccessState state);
bool isEditableApplication(AggregatorAccessState state);
// "3/3/2026 09:05" in local time; a text that does not parse is given back unchanged.
QString formatApplicationDate(const QString &text);

} // namespace HomeRules
