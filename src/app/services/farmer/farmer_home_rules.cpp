/*
 * Turns plain values such as the hour, the name, the plots and the pending count into the texts,
 * figures and grid shapes of the farmer screens. Decisions and wording are kept apart:
 * eudrClaimHolds feeds baseline, whose result baselineText words, and notice picks one case that
 * the hub and the dashboard word differently. The functions keep no state between calls, so they
 * can be called in any order.
 */
#include "services/farmer/farmer_home_rules.h"
#include "l10n/counted_nouns.h"
#include "services/custody/home_rules.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <algorithm>

namespace FarmerHome {

QString greeting(int hour)
{
    return HomeRules::greeting(hour);
}

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks);
    // Splitting an empty text still gives one empty word, so the second test is the one that
    // catches a blank name. "green hill farm" becomes "GH" and "amina" becomes "AM".
    if (words.isEmpty() || words.first().isEmpty())
        return QStringLiteral("F");
    if (words.size() >= 2)
        return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
    return words.first().left(2).toUpper();
}

QString firstName(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Farmer");
    return trimmed.split(blanks).first();
}

QString hubTitle(const QString &name)
{
    return firstName(name) + QStringLiteral(" \U0001F44B");
}

double hubTitlePointSize(const QString &title)
{
    // The length covers the whole title. The blank and the waving hand take three UTF-16 units, so
    // a first name of up to 22 units keeps the largest size.
    const qsizetype length = title.size();
    if (length <= 25)
        return 16;
    if (length <= 35)
        return 14;
    return 12.5;
}

// Shows the full name as given, unlike the hub title, which takes the first word only.
QString dashboardGreeting(int hour, const QString &name)
{
    const QString shown = name.isEmpty() ? QStringLiteral("Farmer") : name;
    return greeting(hour) + QLatin1Char(' ') + shown + QStringLiteral(" \U0001F44B");
}

bool eudrClaimHolds(bool kycVerified, const QList<PlotItem> &plots)
{
    // all_of is true for an empty list, so without the plot test a verified farmer with no plots
    // would get the claim.
    if (!kycVerified || plots.isEmpty())
        return false;
    return std::all_of(plots.begin(), plots.end(), [](const PlotItem &p) { return p.isVerified(); });
}

Baseline baseline(bool kycVerified, const QList<PlotItem> &plots)
{
    // Missing plots are reported before a missing KYC, so a farmer lacking both is told to map a
    // plot first.
    if (plots.isEmpty())
        return Baseline::pendingPlotMapping;
    return eudrClaimHolds(kycVerified, plots) ? Baseline::verified : Baseline::verificationPending;
}

QString baselineText(Baseline b)
{
    switch (b) {
    case Baseline::verified: return QStringLiteral("Dec 31, 2020 Forest Baseline: Verified");
    case Baseline::verificationPending: return QStringLiteral("Dec 31, 2020 Baseline: Verification Pending");
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case Baseline::pendingPlotMapping: break;
    }
    return QStringLiteral("Dec 31, 2020 Baseline: Pending Plot Mapping");
}

// The two flags give four cases. A KYC notice without plots becomes the onboarding text, which
// names both tasks, so one notice is enough.
Notice notice(bool kycNoticeDue, bool hasPlots)
{
    if (kycNoticeDue)
        return hasPlots ? Notice::regulatoryNotice : Notice::onboardingIncomplete;
    return hasPlots ? Notice::none : Notice::mappingRequired;
}

QString hubNoticeText(Notice n)
{
    switch (n) {
    case Notice::onboardingIncomplete: return QStringLiteral("Onboarding incomplete: Tap to complete your KYC & map your farm plot.");
    case Notice::regulatoryNotice: return QStringLiteral("Regulatory notice: Tap to submit your KYC verification documents.");
    case Notice::mappingRequired: return QStringLiteral("Farm mapping required: Tap to map your plot boundaries for EUDR compliance.");
    // No notice gives an empty text, which a caller can test for.
    case Notice::none: break;
    }
    return {};
}

QString dashboardNoticeText(Notice n)
{
    switch (n) {
    case Notice::onboardingIncomplete:
        return QStringLiteral("Onboarding incomplete: Complete your KYC profile & map your farm plots for EUDR compliance.");
    case Notice::regulatoryNotice:
        return QStringLiteral("Regulatory notice: Submit your KYC identity verification to unlock higher input credit.");
    case Notice::mappingRequired:
        return QStringLiteral("Farm mapping required: Map your farm plot GPS polygons for deforestation traceability.");
    case Notice::none: break;
    }
    return {};
}

double usedShare(double outstanding, double creditLimit)
{
    // Guards the division when there is no credit limit. Otherwise 500 of 2000 gives 0.25, and a
    // debt of 2500 on the same limit is held at 1.
    if (creditLimit <= 0)
        return 0;
    return std::clamp(outstanding / creditLimit, 0.0, 1.0);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Converts hectares to acres: 2 hectares and one plot give "~4.9 Acres • 1 Mapped Plot". Zero
// plots take the plural.
QString plotsSubtitle(double hectares, int plotCount)
{
    return QStringLiteral("~") + fixed(hectares * 2.47105, 1) + QStringLiteral(" Acres • ") + QString::number(plotCount)
        + QStringLiteral(" Mapped Plot") + (plotCount == 1 ? QString() : QStringLiteral("s"));
}

// Rounds to a whole percent: 0.256 becomes "26%".
QString percentText(double share)
{
    return fixed(share * 100, 0) + QLatin1Char('%');
}

QString syncButtonLabel(bool online, int pending)
{
    // Offline is tested first, so it hides the count and also the case where nothing is pending.
    if (!online)
        return QStringLiteral("Go Online to Sync");
    if (pending > 0)
        return QStringLiteral("Sync Now (") + L10n::countOf(nullptr, pending, L10n::Noun::item) + QLatin1Char(')');
    return QStringLiteral("All Records Synced");
}

bool syncButtonEnabled(bool online, int pending)
{
    // True exactly when the label reads "Sync Now", so a change to the conditions of one function
    // must be made in the other.
    return online && pending > 0;
}

Grid farmActivitiesGrid(int width)
{
    if (width >= 960)
        return {4, 1.05};
    if (width >= 640)
        return {3, 1.0};
    return {2, 0.88};
}

int categoryTileMaxWidth(int width, double aspect)
{
    const Grid activities = farmActivitiesGrid(width);
    // At width 960 there are four columns: 960 less 42 for the gaps, divided by 4, gives 229. The
    // height is 229 / 1.05, cut to 218, and a tile of aspect 0.88 may then be 191 wide.
    const int tileWidth = (width - 14 * (activities.columns - 1)) / activities.columns;
    const int tileHeight = int(tileWidth / activities.aspect);
    // The smaller limit wins, and the floor of 1 keeps the result positive on a body too narrow
    // for its gaps.
    return qMax(1, qMin(tileWidth, int(tileHeight * aspect)));
}

Grid complianceGrid(int windowWidth)
{
    if (windowWidth >= 800)
        return {3, 1.05};
    return {2, 0.88};
}

} // namespace FarmerHome
