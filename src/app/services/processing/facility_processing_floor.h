#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

class AppState;

// Facts of a facility's processing floor read from the backend's replies.
class FacilityProcessingFloor
{
public:
    FacilityProcessingFloor() = delete;

    // True when a handoff reply (an issue or an acceptance) says the lot went straight to
    // mill dispatch: its status, as text, is "parchment_ready_for_dispatch". A facility
    // that does not hull dry parchment answers so; any other status, or none, is false.
    static bool isMillDispatchRelease(const QVariantMap &reply);
    // What screens show for a stage: "Hulling" for milling at a dry mill, the empty text
    // for an empty stage, else the stage with its first letter upper-cased.
    static QString stageDisplayLabel(const QString &stage, bool isDryMill);
    // The active facility's type, "collection_hub" when it has none.
    static QString facilityTypeForProgress(const AppState &state);
};
