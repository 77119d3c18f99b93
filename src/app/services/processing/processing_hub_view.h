#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// The pure rules of the processing hub: which view it shows, its texts by facility type
// and application status, the onboarding checklist and the sizes of its grids.
namespace ProcessingHubView {

enum class View {
    noAccess,           // facility staff without processing duties
    marketingWarehouse, // the active facility is a marketing warehouse
    loading,            // the applications load is running
    loadFailed,         // the applications could not be read
    dashboard,          // an approved processor
    onboarding,         // account owners and facility managers
    staffStatus,        // other facility staff
};

struct Inputs {
    bool staffWorkspace = false;
    bool canAccessProcessingHub = false;
    bool facilityManager = false;
    QString facilityType;
    bool loading = false;
    bool loadFailed = false;
    QString status = QStringLiteral("not_started");
};

View choose(const Inputs &in);

// The current application's status: its `status` text, else "not_started".
QString statusOf(const QList<QVariantMap> &applications);

// "Wet mill", "Dry mill", else "Collection hub"; "" while the type is unknown.
QString facilityLabel(const QString &facilityType);
QString processingPathwaysSubtitle(const QString &facilityType);
QString interFacilitySubtitle(const QString &facilityType);

enum class Tone { neutral, inProgress, waiting, refused, grey };
struct StatusCard {
    QString title;
    Tone tone;
    QString icon; // an AppIcon name
};
StatusCard statusCard(const QString &status);
// "PENDING" for "submitted" and "under_review", else the status in capitals with blanks
// for underscores ("CHANGES REQUESTED").
QString statusBadgeText(const QString &status);
// The status in capitals with blanks for underscores.
QString statusWords(const QString &status);

// "1. Submit Facility Registration Details": neither "not_started" nor "draft".
bool detailsStepDone(const QString &status);
// "2. Upload Compliance Documents": four documents of the required types, or the status
// is "under_review" or "approved".
bool documentsStepDone(const QString &status, const QList<QVariantMap> &documents);
// The four required compliance document types.
const QStringList &requiredDocumentTypes();

// The action grid at width `w`: floor((w + 12) / 104) columns, 2 to 6; tiles
// (w - 12 (n - 1)) / n wide from 360, else 92, held between 92 and 120.
struct ActionGrid {
    int columns;
    double tileWidth;
};
ActionGrid actionGrid(double width);
inline constexpr int kActionSpacing = 12;
inline constexpr int kActionRunSpacing = 16;

// The administration cards: 3 columns of 155 from 720, 2 of 172 from 340, else 1 of 130.
struct CardGrid {
    int columns;
    int cardHeight;
};
CardGrid adminGrid(int width);
inline constexpr int kAdminSpacing = 16;

} // namespace ProcessingHubView
