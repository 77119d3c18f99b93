#pragma once

#include <qcoro/qcorotask.h>

class AppState;
class Navigator;
class QWidget;

// The homes of every role as a device with no backend configured opens them: a session
// kept on the device for one user of the role (the aggregator at each facility type).
struct OfflineHome
{
    const char *name;
    const char *role;         // empty: the platform administrator
    const char *facilityType; // the aggregator's primary facility
    const char *route;
};

inline constexpr OfflineHome kOfflineHomes[] = {
    {"farmer", "farmer", "", "/dashboard"},
    {"collection hub", "aggregator", "collection_hub", "/dashboard"},
    {"wet mill", "aggregator", "wet_mill", "/dashboard"},
    {"dry mill", "aggregator", "dry_mill", "/dashboard"},
    {"marketing warehouse", "aggregator", "marketing_warehouse", "/dashboard"},
    {"exporter", "exporter", "", "/dashboard"},
    {"agrovet", "agrovet", "", "/dashboard"},
    {"admin", "", "", "/admin"},
};

namespace OfflineHomes {

// Starts the application in `host` (shown) with no backend configured and signs the
// home's user in on the device, as a session kept from an earlier start is. Gives the
// application's navigator, still on its start page; the caller opens the home's route.
Navigator *start(QWidget *host, const OfflineHome &home);

// Signs the home's user in on the device.
void signIn(AppState &state, const OfflineHome &home);

// Ends the session and what signIn() set, for the next home.
QCoro::Task<> signOut(AppState &state);

} // namespace OfflineHomes
