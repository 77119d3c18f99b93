#pragma once

#include <QtCore/QVariantMap>

// Facts of a facility's processing floor read from the backend's replies.
class FacilityProcessingFloor
{
public:
    // True when a handoff reply (an issue or an acceptance) says the lot went straight to
    // mill dispatch: its status, as text, is "parchment_ready_for_dispatch". A facility
    // that does not hull dry parchment answers so; any other status, or none, is false.
    static bool isMillDispatchRelease(const QVariantMap &reply);
};
