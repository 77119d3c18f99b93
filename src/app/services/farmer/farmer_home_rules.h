#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The texts and decisions of the farmer's home, dashboard and category screens that do
// not depend on widgets.
namespace FarmerHome {

// "Good morning," before 12:00, "Good afternoon," to 16:59, "Good evening," from 17:00.
QString greeting(int hour);

// The hub avatar: the first letters of the first two words of the trimmed name, or the
// first two letters of a one-word name, upper-cased; "F" for an empty or blank name.
QString initials(const QString &name);
// The first word of the trimmed name; "Farmer" when it is empty.
QString firstName(const QString &name);
// The hub title: the first name and " 👋".
QString hubTitle(const QString &name);
// 16 up to 25 UTF-16 units, 14 up to 35, else 12.5.
double hubTitlePointSize(const QString &title);
// The dashboard greeting line: "Good morning, Amina 👋" ("Farmer" for no name).
QString dashboardGreeting(int hour, const QString &name);

// The EUDR claims ("EUDR Verified", "EUDR Ready", "Compliant", the verified forest
// baseline) hold only for a KYC-verified farmer with at least one plot and every plot
// verified deforestation-free.
bool eudrClaimHolds(bool kycVerified, const QList<PlotItem> &plots);
// The EUDR dialog's baseline line.
enum class Baseline { verified, verificationPending, pendingPlotMapping };
Baseline baseline(bool kycVerified, const QList<PlotItem> &plots);
QString baselineText(Baseline baseline);

// The notification of the hub and of the dashboard.
enum class Notice { none, onboardingIncomplete, regulatoryNotice, mappingRequired };
Notice notice(bool kycNoticeDue, bool hasPlots);
QString hubNoticeText(Notice notice);
QString dashboardNoticeText(Notice notice);

// Dashboard figures.
double usedShare(double outstanding, double creditLimit);
QString plotsSubtitle(double hectares, int plotCount);
QString percentText(double share); // 0 to 1 as a whole percent
QString fixed(double value, int decimals);

// The hub's sync sheet button.
QString syncButtonLabel(bool online, int pending);
bool syncButtonEnabled(bool online, int pending);

// The farm activities grid by its own width: 4 columns from 960, 3 from 640, else 2.
struct Grid
{
    int columns;
    double aspect; // width : height
};
Grid farmActivitiesGrid(int width);
Grid complianceGrid(int windowWidth);
// The widest a category tile of shape `aspect` (width : height) grows on a body `width`
// wide: no wider and no taller than a farm activities tile there (14 between tiles), so
// the two-column grids of the other category screens keep their tiles at that size on wide
// windows instead of filling the body.
int categoryTileMaxWidth(int width, double aspect);

} // namespace FarmerHome
