/*
 * Finds out whether a newer Windows build is offered, listens for changes to the feed, and
 * downloads and starts an installer. A check reads the installed build, queries one active release
 * and classifies it; the realtime subscription simply runs that check again when a matching row
 * changes. downloadAndInstall works on a release handed to it: it vets the address and checksum,
 * streams the body into a private file under a size bound, compares the file's SHA-256 and only
 * then launches it. Checks report failure through the result's status, while downloads throw
 * UpdateError.
 */
#include "services/update/app_update_service.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_client.h"
#include "platform/build_settings.h"
#include "platform/installer_launcher.h"
#include "platform/network/http_wait.h"
#include "platform/private_files.h"
#include "services/app_state.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>


#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcUpdate, "kavendu.update")

namespace {

// What an update check or subscription says without a backend client (offline mode).
constexpr auto kUpdateWithoutClient = QLatin1StringView("the backend client is not initialised");

PackageInfo packageInfoFromBuild()
{
    return PackageInfo{QStringLiteral("duvevor_kavendu"), BuildSettings::appVersion(),
                       QString::number(BuildSettings::buildNumber())};
}

} // namespace

AppUpdateService::AppUpdateService(PackageInfoReader reader, QObject *parent)
    : QObject(parent), m_reader(reader ? std::move(reader) : PackageInfoReader(packageInfoFromBuild))
{
}

AppUpdateService::~AppUpdateService()
{
    dispose();
}

// The first answer is cached, the fallback included, so a reader that threw once is not asked
// again.
QCoro::Task<PackageInfo> AppUpdateService::getPackageInfo()
{
    if (!m_packageInfo) {
        try {
            m_packageInfo = m_reader();
        } catch (...) {
            qCWarning(lcUpdate).noquote() << "[AppUpdateService] Error reading package info: "
                                                 + AppState::describe(std::current_exception());
            m_packageInfo = PackageInfo{QStringLiteral("duvevor_kavendu"), QStringLiteral("1.0.0"), QStringLiteral("1")};
        }
    }
    co_return *m_packageInfo;
}

QCoro::Task<UpdateCheckResult> AppUpdateService::checkForUpdates()
{
    QCoro::Task<PackageInfo> infoTask = getPackageInfo();
    const PackageInfo info = co_await infoTask;
    UpdateCheckResult result;
    result.currentVersion = info.version;
    bool parsed = false;
    // Text that is not a whole number counts as build 1: " 12 " gives 12, "1.0" gives 1.
    const int build = info.buildNumber.trimmed().toInt(&parsed);
    result.currentBuildNumber = parsed ? build : 1;
    SupabaseClient *client = SupabaseClient::instance();
    if (!client) {
        // Offline: said without an exception, as in every start without a backend.
        qCWarning(lcUpdate).noquote() << QStringLiteral("[AppUpdateService] Failed to check for updates: %1\n")
                                             .arg(kUpdateWithoutClient);
        result.status = UpdateCheckStatus::error;
        co_return result;
    }
    try {
        auto query = client->from(QStringLiteral("app_versions"));
        // limit(1) leaves one row to judge, so the minimum build of other active releases has no
        // say.
        query.select(QStringLiteral("*"))
            .eq(QStringLiteral("platform"), QStringLiteral("windows"))
            .eq(QStringLiteral("is_active"), true)
            .order(QStringLiteral("build_number"), false)
            .limit(1);
        auto rowsTask = query.rows();
        const QJsonArray rows = co_await rowsTask;
        // A feed without an active Windows release is an ordinary answer, not an error; the result
        // then carries no release.
        if (rows.isEmpty() || !rows.first().isObject()) {
            result.status = UpdateCheckStatus::upToDate;
            co_return result;
        }
        const AppReleaseInfo release = AppReleaseInfo::fromRow(rows.first().toObject());
        result.status = classifyUpdate(result.currentBuildNumber, release);
        result.release = release;
    } catch (...) {
        // Exceptions carry no stack trace here; the error text is what can be logged.
        qCWarning(lcUpdate).noquote() << "[AppUpdateService] Failed to check for updates: "
                                             + AppState::describe(std::current_exception()) + QStringLiteral("\n");
        result.status = UpdateCheckStatus::error;
        // classifyUpdate or the row reader may have failed midway; an error result must not offer
        // a release.
        result.release.reset();
    }
    co_return result;
}

// Drops the previous subscription first, so at most one channel feeds the callback. Without a
// client, or when subscribing throws, the problem is logged and the callback is not called.
void AppUpdateService::subscribeToRealtimeUpdates(ResultCallback onResult)
{
    dispose();
    SupabaseClient *client = SupabaseClient::instance();
    if (!client) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("[AppUpdateService] Realtime subscription error: %1").arg(kUpdateWithoutClient);
        return;
    }
    try {
        RealtimeChannel *channel = client->channel(QStringLiteral("public:app_versions"));
        PostgresChangeFilter filter;
        filter.event = QStringLiteral("*");
        filter.schema = QStringLiteral("public");
        filter.table = QStringLiteral("app_versions");
        channel->onPostgresChanges(filter);
        m_channelConnection = connect(channel, &RealtimeChannel::postgresChange, this,
                                      [this, onResult](const PostgresChange &change) {
                                          // A change is skipped only when it names another
                                          // platform. A record without a text platform still
                                          // triggers a check, because it cannot be ruled out as a
                                          // Windows release.
                                          const QJsonValue platform = change.newRecord.value(QLatin1String("platform"));
                                          if (platform.isString() && platform.toString() != QLatin1String("windows"))
                                              return;
                                          // The changed row is not used as the release: it may be
                                          // inactive or not the newest, so the query decides
                                          // afresh. Passing this as context ties the callback to
                                          // the service's lifetime.
                                          QCoro::connect(checkForUpdates(), this, [onResult](UpdateCheckResult result) {
                                              if (onResult)
                                                  onResult(result);
                                          });
                                      });
        // Stored before subscribe(), so that dispose() can still release the channel if that call
        // throws.
        m_channel = channel;
        channel->subscribe();
    } catch (...) {
        qCWarning(lcUpdate).noquote() << "[AppUpdateService] Realtime subscription error: "
                                             + AppState::describe(std::current_exception());
    }
}

// Can be called repeatedly: the destructor and each new subscription rely on it. The signal is
// disconnected first, so no change starts another check while the channel is being removed.
void AppUpdateService::dispose()
{
    QObject::disconnect(m_channelConnection);
    if (auto *channel = static_cast<RealtimeChannel *>(m_channel.data())) {
        if (SupabaseClient *client = SupabaseClient::instance())
            client->realtime().removeChannel(channel);
        else
            channel->unsubscribe();
    }
    m_channel = nullptr;
}

bool AppUpdateService::isAllowedDownloadUrl(const QUrl &url, bool allowLoopbackHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !allowLoopbackHttp)
        return false;
    return isLoopbackHost(url.host().toLower());
}

bool AppUpdateService::isLoopbackHost(const QString &host)
{
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    // QUrl writes IPv4 addresses as four decimal parts and IPv6 ones compressed; the
    // loopback networks are 127.0.0.0/8 and ::1 (also as the IPv4-mapped ::ffff:127.x.x.x).
    QString v4 = host;
    if (v4.startsWith(QLatin1String("::ffff:")))
        v4 = v4.mid(7);
    const QStringList parts = v4.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        // The digit test on the first character keeps out a sign or blank that number parsing
        // could accept.
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 || !part.front().isDigit())
            return false;
    }
    return parts.first() == QLatin1String("127");
}

// Reduces the feed's name to its last path component, or to the default name when that is
// unusable: "..\tools\setup.exe" gives "setup.exe", while "tools/" and "setup.exe:x" give the
// default.
QString AppUpdateService::safeInstallerFileName(const QString &releaseFileName)
{
    QString name = releaseFileName.trimmed();
    // Both separators must be one before the split, or a backslash path would survive as a single
    // name.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return kDefaultInstallerName;
    // Windows reads a colon as a drive or a stream and drops trailing dots and blanks, and a
    // NUL ends the name early: the file written would not be the file named.
    if (name.contains(QLatin1Char(':')) || name.contains(QChar(0)) || name.endsWith(QLatin1Char('.'))
        || name.endsWith(QLatin1Char(' ')))
        return kDefaultInstallerName;
    return name;
}

// The suffix is the one part of the feed's name that reaches the disk. "Setup 2.1.msi" gives
// ".msi"; a suffix with other characters than letters and digits, or longer than 12, gives an
// empty string.
QString AppUpdateService::installerSuffix(const QString &releaseFileName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,12}$"));
    const QString suffix = QFileInfo(safeInstallerFileName(releaseFileName)).suffix();
    return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix : QString();
}

// Returns an empty string when the file cannot be opened. The download has already refused an
// empty expected checksum, so that result cannot count as a match.
QString AppUpdateService::lowerHexSha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex()).toLower();
}

// The arguments are taken by value because the coroutine suspends during the transfer and may
// outlive the caller's own objects. Nothing is launched unless every check before it has passed.
QCoro::Task<> AppUpdateService::downloadAndInstall(AppReleaseInfo release, ProgressCallback onProgress,
                                                   std::shared_ptr<UpdateCancellation> cancellation)
{
    const QUrl url(release.downloadUrl.trimmed());
    if (!isAllowedDownloadUrl(url, m_allowLoopbackHttp))
        throw UpdateError(QStringLiteral("The update can only be downloaded from a secure (HTTPS) address."));
    // Trimmed and lowered to match the lower-case hex computed from the file. A missing checksum
    // is refused here, before anything is fetched.
    const QString expected = release.sha256.value_or(QString()).trimmed().toLower();
    if (expected.isEmpty())
        throw UpdateError(QStringLiteral("This update carries no checksum, so it cannot be verified or installed."));

    // A new file that only this user can reach, in a folder made for this run: nobody
    // else can have placed it there first, nor change it between the check and the start.
    QFile file;
    const QString target =
        PrivateFiles::createScratchFile(QStringLiteral("kavendu-update"), installerSuffix(release.fileName), file);
    if (target.isEmpty())
        throw UpdateError(QStringLiteral("Could not save the update: the private download folder could not be made."));
    // Until this turns true, every way out, exceptions included, deletes the partial or rejected
    // file.
    bool verified = false;
    const auto dropUnverified = qScopeGuard([&target, &verified] {
        if (!verified)
            QFile::remove(target);
    });

    // One client per download, released on every way out of this function. The reply
    // resumes this coroutine from its own finished signal, so both go with deleteLater.
    struct DeleteLater {
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    std::unique_ptr<HttpClient, DeleteLater> network(NetworkModule::httpClient().release());
    HttpRequest request;
    request.url = url;
    request.redirects = HttpRequest::Redirects::noLessSafe;
    request.transferTimeout = std::chrono::milliseconds(60000);
    // Qt's network thread takes the body in only this far ahead of the writes below: a host
    // faster than the disk (or than this thread) is held there, and the stop at the bound
    // ends the transfer instead of leaving gigabytes on their way in memory.
    request.readAheadBytes = 1024 * 1024;
    std::unique_ptr<HttpReply, DeleteLater> reply(network->send(request));
    HttpReply *raw = reply.get();

    // A missing, zero or negative size counts as undeclared and selects the fixed bound below.
    const qint64 feedSize = release.fileSizeBytes.value_or(0);
    // The file may not grow past what the release declares (else a fixed bound), whatever
    // the host sends: a hostile host cannot fill the disk.
    const qint64 bound = feedSize >= 1 ? feedSize : m_maxUndeclaredDownloadBytes;
    qint64 received = 0;
    qint64 total = 0;
    bool headersRead = false;
    bool accepted = false;
    bool tooLarge = false;
    // Also serves as the stop flag: once it is set, later chunks are dropped. The short reasons
    // for cancelling and for size are not shown, since those cases get their own messages after
    // the transfer.
    QString writeError;
    // Aborting from inside the reply's own signal would resume this coroutine there; the
    // abort is queued instead.
    auto stop = [raw](QString &why, const QString &reason) {
        why = reason;
        QMetaObject::invokeMethod(raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
    };
    // Runs for each arriving chunk and once more after the end if needed. The first run settles
    // status, expected total and an oversized declared length, before a byte is written.
    auto readChunk = [&] {
        if (!headersRead) {
            headersRead = true;
            accepted = raw->status() == 200;
            const qint64 length = raw->declaredLength().value_or(0);
            // The host's declared length comes first, then the feed's size; 0 means the total is
            // unknown.
            total = length >= 1 ? length : (feedSize >= 1 ? feedSize : 0);
            if (accepted && length > bound) {
                tooLarge = true;
                stop(writeError, QStringLiteral("too large"));
            }
        }
        // Read before the tests below, so the body of a refused or stopped transfer is still
        // drained instead of piling up.
        const QByteArray chunk = raw->readAll();
        if (!accepted || !writeError.isEmpty())
            return;
        if (cancellation && cancellation->cancelled) {
            stop(writeError, QStringLiteral("cancelled"));
            return;
        }
        // Tested before writing, so the file never passes the bound: with a bound of 1000 and 900
        // received, a chunk of 100 is written and one of 200 is dropped whole.
        if (received + chunk.size() > bound) {
            tooLarge = true;
            stop(writeError, QStringLiteral("too large"));
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            stop(writeError, file.errorString());
            return;
        }
        received += chunk.size();
        // Stays 0.0 when the total is unknown. If the host declares 500 but sends 600 within a
        // bound of 1000, the clamp reports 1.0 rather than 1.2.
        const double progress = total >= 1 ? std::clamp(double(received) / double(total), 0.0, 1.0) : 0.0;
        if (onProgress)
            onProgress(progress, received, total);
    };
    const QMetaObject::Connection chunks = connect(raw, &HttpReply::readyRead, raw, readChunk);
    co_await replyFinished(raw);
    // readChunk holds this coroutine's locals by reference, and the reply is deleted later than
    // they are, so the connection has to be cut here.
    QObject::disconnect(chunks);
    // Picks up bytes left after the last signal. A reply with no body may not have signalled at
    // all, and then this call does the header step.
    if (raw->bytesAvailable() > 0 || !headersRead)
        readChunk();
    file.flush();
    // Closed before hashing, which opens the path anew and must see all the bytes; data lost in a
    // late write then shows up as a checksum mismatch.
    file.close();

    // The order of these tests matters: a stop aborts the reply, which could then look like a
    // network failure, so the specific causes are reported first.
    if (cancellation && cancellation->cancelled)
        throw UpdateError(QStringLiteral("The update download was cancelled."));
    if (tooLarge)
        throw UpdateError(feedSize >= 1
                              ? QStringLiteral("The download is larger than the update's declared size, so it was "
                                               "stopped and nothing was installed.")
                              : QStringLiteral("The download is larger than an update can be, so it was stopped and "
                                               "nothing was installed."));
    if (!writeError.isEmpty())
        throw UpdateError(QStringLiteral("Could not save the update: ") + writeError);
    // A status such as 404 is named in the message. Without a status no response was received, and
    // the reply's own error text is used.
    const std::optional<int> status = raw->status();
    if (status && *status != 200)
        throw UpdateError(QStringLiteral("Download failed with HTTP ") + QString::number(*status));
    if (raw->error() != HttpReply::Error::none || !status)
        throw UpdateError(QStringLiteral("Download failed: ") + raw->errorString());

    // The hash is taken from the finished file rather than from the chunks, so it covers what was
    // really written.
    if (lowerHexSha256OfFile(target) != expected)
        throw UpdateError(kChecksumMismatch);
    // Set before launching, because the installer needs the file. If the launch fails the file
    // stays as well, and the message tells the user where it is.
    verified = true;
    qCInfo(lcUpdate).noquote() << "[AppUpdateService] Update verified, starting the installer:" << target;
    if (!InstallerLauncher::current().launch(target))
        throw UpdateError(QStringLiteral("The installer could not be started. It was saved at ") + target);
}
