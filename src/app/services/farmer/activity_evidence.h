#pragma once

#include <QtCore/QString>

// Names of an activity's evidence photos on the device and in the "activity-images"
// bucket.
namespace ActivityEvidence {

inline constexpr char bucket[] = "activity-images";
inline constexpr char folder[] = "activity-evidence";
inline constexpr int maxPhotos = 2;
inline constexpr int signedUrlSeconds = 3600;

// The text after the last "." of the path's file name, unchanged; "jpg" when there is none.
QString deviceExtension(const QString &sourcePath);
// The same, lower-cased, for the storage object.
QString objectExtension(const QString &devicePath);
// "<user id>/<activity id>/<index>.<extension>".
QString objectPath(const QString &userId, const QString &activityId, int index, const QString &devicePath);
// "image/png", "image/webp", else "image/jpeg".
QString mimeType(const QString &extension);

} // namespace ActivityEvidence
