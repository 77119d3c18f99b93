#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// Settings fixed when the program is built (CMake cache variables). Each one can be
// overridden at run time by the environment variable of the same name, so tests and
// deployments can point the client elsewhere without a rebuild.
namespace BuildSettings {

QString value(const char *name);

// The backend project; an empty URL means there is no backend client (offline mode).
QString supabaseUrl();
QString supabaseAnonKey();

QString inspectionBaseUrl();
QString passportBaseUrl();

// The texts appended to a PIN before hashing (current and legacy form). Never logged.
QString pinPepper();
QString legacyPinPepper();

QString appVersion();  // "1.0.0"
int buildNumber();     // the +N of the version

// Reachability probe: two resolvers reached over TCP, one public name, their time-outs.
QString probeDnsPrimary();
QString probeDnsSecondary();
int probeDnsPort();
QString probePublicHost();
int probeConnectTimeoutMs();
int probeLookupTimeoutMs();

// Limits of one backend request: its overall deadline (the idle time-out restarts with
// every byte), the largest reply body and the largest realtime message that is read.
qint64 requestDeadlineMs();
qint64 maxReplyBodyBytes();
qint64 maxRealtimeFrameBytes();
// XYZ map tile templates: satellite, street, and the plot import preview's street map
// ("" for none).
QString tileSatelliteTemplate();
QString tileStreetTemplate();
QString tileImportPreviewTemplate();
// The address of an agrovet category's stock picture, {key} standing for the picture key
// ("" for none).
QString agrovetCategoryPictureTemplate();

} // namespace BuildSettings
