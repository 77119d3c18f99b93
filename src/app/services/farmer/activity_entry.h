#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// One entry of the farmer's activity list as AppState keeps it (newest first).
struct ActivityEntry
{
    QString id;
    QString type;
    QString title;
    QDateTime timestamp; // local time
    bool isSynced = false;
    QString details;
    std::optional<QString> photoPath; // the device copy (or a signed address) of the first photo
    std::optional<bool> isEuCompliant;
    std::optional<QStringList> complianceDetails;
    std::optional<QString> plotId; // only until the list is next read from the local store

    friend bool operator==(const ActivityEntry &, const ActivityEntry &) = default;
};

// What AppState::addActivity did.
struct ActivitySaveResult
{
    bool saved = false;    // on the device and in the list
    bool uploaded = false; // the backend took the row and the photos directly (no outbox event)
    std::optional<QString> message;

    friend bool operator==(const ActivitySaveResult &, const ActivitySaveResult &) = default;
};

// The optional parts of a new activity.
struct ActivityExtras
{
    QStringList photoPaths; // at most two readable image files
    std::optional<QString> plotId;
    std::optional<bool> isEuCompliant;
    std::optional<QStringList> complianceDetails;
};
