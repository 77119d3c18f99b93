#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>

// One release of the desktop client as the update feed ("app_versions") describes it.
struct AppReleaseInfo {
    QString id;
    QString version = QStringLiteral("1.0.0");
    int buildNumber = 1;
    int minSupportedBuild = 1;
    QString downloadUrl;
    QString fileName;
    std::optional<qint64> fileSizeBytes;
    std::optional<QString> sha256;
    QString title = QStringLiteral("New Update Available");
    std::optional<QString> releaseNotes;
    bool isCritical = false;

    // The size in megabytes with one decimal and " MB" ("12.5 MB"), or "" when unknown.
    QString formattedSize() const;

    // Reads one feed row. A column holding a value of the wrong type throws
    // std::runtime_error naming the column; absent and null columns take their defaults.
    static AppReleaseInfo fromRow(const QJsonObject &row);
};

enum class UpdateCheckStatus { upToDate, softUpdateAvailable, criticalUpdateRequired, error };

struct UpdateCheckResult {
    UpdateCheckStatus status = UpdateCheckStatus::upToDate;
    QString currentVersion;
    int currentBuildNumber = 1;
    std::optional<AppReleaseInfo> release;

    bool hasUpdate() const
    {
        return status == UpdateCheckStatus::softUpdateAvailable || status == UpdateCheckStatus::criticalUpdateRequired;
    }
};

// Builds are compared as integers only. The minimum supported build wins even when the
// feed's newest build is older than the installed one.
UpdateCheckStatus classifyUpdate(int installedBuild, const AppReleaseInfo &release);

// Bytes as megabytes with one decimal and " MB"; 0 gives "0 MB".
QString formatMegabytes(qint64 bytes);
