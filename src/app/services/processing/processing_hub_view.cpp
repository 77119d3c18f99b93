/*
 * Decides what the processing hub shows, from values passed in and without loading or keeping
 * state. A status read by statusOf() from the applications can go into Inputs for choose(), which
 * picks one view, and into the card, badge and checklist functions, which word that same status.
 * The facility type selects the subtitles, and the grid functions turn a width into columns and
 * sizes.
 */
#include "services/processing/processing_hub_view.h"

#include "utils/key_table.h"

#include <algorithm>
#include <cmath>

namespace ProcessingHubView {

// The first matching rule wins, so the order is the behaviour. The access check leads, so staff
// without access get noAccess whatever the facility type or load state.
View choose(const Inputs &in)
{
    if (in.staffWorkspace && !in.canAccessProcessingHub)
        return View::noAccess;
    // Stands before the load checks because this view does not depend on the applications: a
    // running or failed load leaves a marketing warehouse on its own view.
    if (in.facilityType == QLatin1String("marketing_warehouse"))
        return View::marketingWarehouse;
    // Tested before loadFailed, so a load that runs while an earlier failure is still flagged
    // shows as loading.
    if (in.loading)
        return View::loading;
    if (in.loadFailed)
        return View::loadFailed;
    if (in.status == QLatin1String("approved"))
        return View::dashboard;
    if (!in.staffWorkspace || in.facilityManager)
        return View::onboarding;
    return View::staffStatus;
}

QString statusOf(const QList<QVariantMap> &applications)
{
    if (applications.isEmpty())
        return QStringLiteral("not_started");
    // Only the first application counts, so the caller must pass the list with the current one in
    // front.
    const QVariant status = applications.first().value(QStringLiteral("status"));
    if (!status.isValid() || status.isNull())
        return QStringLiteral("not_started");
    return status.toString();
}

QString facilityLabel(const QString &facilityType)
{
    if (facilityType.isEmpty())
        return {};
    if (facilityType == QLatin1String("wet_mill"))
        return QStringLiteral("Wet mill");
    if (facilityType == QLatin1String("dry_mill"))
        return QStringLiteral("Dry mill");
    // Every other non-empty type ends here too, "marketing_warehouse" included.
    return QStringLiteral("Collection hub");
}

QString processingPathwaysSubtitle(const QString &facilityType)
{
    if (facilityType == QLatin1String("dry_mill"))
        return QStringLiteral("Parchment handoffs, milling runs, QA release, and grade dispatch");
    if (facilityType == QLatin1String("wet_mill"))
        return QStringLiteral("Cherry through drying, mill dispatch to dry mills, and quality");
    if (facilityType.isEmpty() || facilityType == QLatin1String("collection_hub"))
        return QStringLiteral("In-facility processing where applicable; grade dispatch exports green held at your "
                              "marketing warehouses");
    return QStringLiteral("In-facility processing, quality, and dispatch");
}

QString interFacilitySubtitle(const QString &facilityType)
{
    if (facilityType == QLatin1String("dry_mill"))
        return QStringLiteral("Register marketing warehouses and receive graded green after dispatch");
    if (facilityType == QLatin1String("wet_mill"))
        return QStringLiteral("Marketing warehouses for return custody on parchment waybills");
    return QStringLiteral("Marketing storage and green receipt after dry milling");
}

namespace {

// The status card of each registration status.
struct StatusCardRow {
    const char *key; // the registration status
    const char *title;
    Tone tone;
    const char *icon;
};

// "approved" has no row, as choose() sends that status to the dashboard. A status without a row
// gets the grey fallback card of statusCard(). Texts are read as Latin-1, so keep other characters
// out of this table.
constexpr StatusCardRow kStatusCards[] = {
    {"not_started", "Become a Certified Processor", Tone::neutral, "precision_manufacturing"},
    {"draft", "Draft Registration", Tone::inProgress, "edit_note"},
    {"submitted", "Registration Pending Approval", Tone::waiting, "hourglass"},
    {"under_review", "Registration Pending Approval", Tone::waiting, "hourglass"},
    {"changes_requested", "Action Required: Update Details", Tone::waiting, "rule_folder"},
    {"rejected", "Registration Rejected", Tone::refused, "error"},
    {"expired", "Registration Expired", Tone::refused, "lock_clock"},
};

} // namespace

StatusCard statusCard(const QString &status)
{
    if (const StatusCardRow *row = KeyTable::find(kStatusCards, status))
        return {QString::fromLatin1(row->title), row->tone, QString::fromLatin1(row->icon)};
    return {QStringLiteral("Inactive Registration"), Tone::grey, QStringLiteral("help")};
}

QString statusWords(const QString &status)
{
    QString words = status.toUpper();
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    return words;
}

QString statusBadgeText(const QString &status)
{
    if (status == QLatin1String("submitted") || status == QLatin1String("under_review"))
        return QStringLiteral("PENDING");
    return statusWords(status);
}

bool detailsStepDone(const QString &status)
{
    // Tests by exclusion, so "rejected", "expired" and an unknown status also count as done.
    return status != QLatin1String("not_started") && status != QLatin1String("draft");
}

const QStringList &requiredDocumentTypes()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // returned reference.
    static const QStringList types{QStringLiteral("coffee_licence"), QStringLiteral("business_permit"),
                                   QStringLiteral("food_hygiene"), QStringLiteral("tax_compliance")};
    return types;
}

bool documentsStepDone(const QString &status, const QList<QVariantMap> &documents)
{
    // These two statuses settle the step without looking at the documents; "submitted" does not
    // and still goes through the count below.
    if (status == QLatin1String("under_review") || status == QLatin1String("approved"))
        return true;
    int required = 0;
    for (const QVariantMap &document : documents) {
        if (requiredDocumentTypes().contains(document.value(QStringLiteral("document_type")).toString()))
            ++required;
    }
    return required >= 4;
}

ActionGrid actionGrid(double width)
{
    // 104 is the smallest tile, 92, plus one gap of 12. The width gets one gap added because n
    // tiles have only n - 1 gaps: at 400, 412 / 104 gives 3 columns.
    const int columns = std::clamp(int(std::floor((width + kActionSpacing) / 104.0)), 2, 6);
    double tile = 92;
    // At 360 the 3 columns share 360 - 24, so each tile is 112 wide. Below 360 tiles keep 92 and
    // leave any spare width unused.
    if (width >= 360)
        tile = (width - kActionSpacing * (columns - 1)) / columns;
    // The upper bound matters on wide screens: at 1000 the 6 columns would be about 156 wide each
    // and are cut to 120.
    tile = std::clamp(tile, 92.0, 120.0);
    return {columns, tile};
}

CardGrid adminGrid(int width)
{
    // Widest limit first: a width of 800 also passes the 340 test, so swapping the two would never
    // give 3 columns.
    if (width >= 720)
        return {3, 155};
    if (width >= 340)
        return {2, 172};
    return {1, 130};
}

} // namespace ProcessingHubView
