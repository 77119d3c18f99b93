#pragma once

#include "services/update/app_release_info.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QUrl;
class RealtimeChannel;

// What the installed program says about itself.
struct PackageInfo {
    QString name;
    QString version;
    QString buildNumber;
};

// A failure of the download and install, with the text the update dialog shows.
class UpdateError : public std::runtime_error
{
public:
    explicit UpdateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Set by whoever started a download when its result is no longer wanted (a soft-update
// dialog that was dismissed): the download stops and nothing is launched.
struct UpdateCancellation {
    bool cancelled = false;
};

// Reads the release feed, follows it over realtime, and downloads, verifies and starts
// the installer of a release.
class AppUpdateService : public QObject
{
    Q_OBJECT
public:
    // Gives the installed program's information; may throw. Empty: the build settings.
    using PackageInfoReader = std::function<PackageInfo()>;
    using ProgressCallback = std::function<void(double progress, qint64 received, qint64 total)>;
    using ResultCallback = std::function<void(const UpdateCheckResult &)>;

    static inline const QString kChecksumMismatch =
        QStringLiteral("Checksum mismatch! The downloaded update may be corrupted.");
    static inline const QString kDefaultInstallerName = QStringLiteral("duvevor_kavendu_windows_setup.exe");

    explicit AppUpdateService(PackageInfoReader reader = {}, QObject *parent = nullptr);
    ~AppUpdateService() override;

    // Read once and kept; a failing read gives version "1.0.0", build "1".
    QCoro::Task<PackageInfo> getPackageInfo();
    // Never throws: every failure gives the error status.
    QCoro::Task<UpdateCheckResult> checkForUpdates();
    // (Re)subscribes the feed channel; each change of a Windows row (or a row whose
    // platform is unknown, as on a delete) delivers a fresh check result.
    void subscribeToRealtimeUpdates(ResultCallback onResult);
    void dispose();
    bool isSubscribed() const { return m_channel != nullptr; }

    // Downloads the release's installer into a new owner-only file of the run's private
    // folder (PrivateFiles::scratchDirectory), under a name the app makes (the release's
    // file type kept), verifies its SHA-256 against the feed and only then starts that
    // file. A download that fails leaves no file. Throws UpdateError.
    QCoro::Task<> downloadAndInstall(AppReleaseInfo release, ProgressCallback onProgress,
                                     std::shared_ptr<UpdateCancellation> cancellation = {});

    // The most a download may bring when its release declares no size; one whose release
    // declares a size may bring no more than that. A download that passes its bound (or a
    // reply that declares a longer body) is stopped there and refused.
    static constexpr qint64 kMaxUndeclaredDownloadBytes = qint64(1) << 30;
    void setMaxUndeclaredDownloadBytes(qint64 bytes) { m_maxUndeclaredDownloadBytes = bytes; }

    // Installers come from HTTPS addresses only. Tests that serve the file from a local
    // server may allow plain HTTP to a loopback host; off unless set.
    void setAllowLoopbackHttp(bool allow) { m_allowLoopbackHttp = allow; }
    static bool isAllowedDownloadUrl(const QUrl &url, bool allowLoopbackHttp);
    // Whether a URL's host (as QUrl writes it) names this computer's loopback interface.
    static bool isLoopbackHost(const QString &host);
    // The release's file name made safe: without any folder part, or the default name
    // when that is empty, "." or "..", holds a ":" or a NUL, or ends in a dot or a blank.
    static QString safeInstallerFileName(const QString &releaseFileName);
    // The file type the saved installer keeps (".exe", ".msi"): the suffix of the safe name
    // when it is 1 to 12 letters and digits, else none.
    static QString installerSuffix(const QString &releaseFileName);
    static QString lowerHexSha256OfFile(const QString &path);

private:
    PackageInfoReader m_reader;
    std::optional<PackageInfo> m_packageInfo;
    QPointer<QObject> m_channel; // the RealtimeChannel, owned by the backend client
    QMetaObject::Connection m_channelConnection;
    bool m_allowLoopbackHttp = false;
    qint64 m_maxUndeclaredDownloadBytes = kMaxUndeclaredDownloadBytes;
};
