/*
 * Makes folders and files that only their owner can open, tightens those that are wider, and gives
 * each run a scratch folder of its own. scratchDirectory() creates that folder on demand and holds
 * a lock file inside it; sweeps use the lock to tell a live run's folder from an abandoned one.
 * The folder, its lock and the sweep flag are one shared state behind a mutex. createFileIn()
 * makes uniquely named files in a given folder, and createScratchFile() points it at the scratch
 * folder.
 */
#include "platform/private_files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QMutex>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

const QString kScratchPrefix = QStringLiteral("run-");
const QString kScratchLock = QStringLiteral(".held");

const QString kScratchFolder = QStringLiteral("private");

// Names the folder without creating it, so removeStaleScratch() can find that there is nothing to
// sweep.
QString scratchRoot()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return QDir(cache).filePath(kScratchFolder);
}

// This run's folder and the lock that tells other runs it is in use.
struct ScratchFolder {
    QMutex mutex;
    std::unique_ptr<QTemporaryDir> folder;
    // Declared after `folder`, so it is destroyed first: the lock is let go before QTemporaryDir
    // deletes the folder around it.
    std::unique_ptr<QLockFile> held;
    bool swept = false;
};

ScratchFolder &scratch()
{
    static ScratchFolder s;
    return s;
}

void sweepStale(const QString &root, const QString &own)
{
    const QFileInfoList runs =
        QDir(root).entryInfoList({kScratchPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &run : runs) {
        const QString path = run.absoluteFilePath();
        // A link is passed over, so the removal below stays inside `root`. An empty `own` matches
        // no folder.
        if (path == own || run.isSymLink())
            continue;
        // A lock that its run still holds stays; one left by a run that ended (or a folder
        // without one) is taken over and the folder removed.
        QLockFile lock(QDir(path).filePath(kScratchLock));
        // With 0 a lock never goes stale by age, just when its process is gone; a run that lasts
        // for hours keeps its folder.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        // Unlocking closes and deletes the lock file; on Windows an open file could keep the
        // folder from being removed.
        lock.unlock();
        QDir(path).removeRecursively();
    }
}

} // namespace

namespace PrivateFiles {

bool ensureDirectory(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    // Only the rights of group and others are tested: 0755 becomes 0700, while 0500 stays as it
    // is.
    if ((QFile::permissions(path) & kOthers) == 0)
        return true;
    return QFile::setPermissions(path, kOwnerFolder);
}

bool restrictFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if ((info.permissions() & kOthers) == 0)
        return true;
    // Only the owner's read and write bits stay (an executable bit never belongs here).
    return QFile::setPermissions(path, info.permissions() & kOwnerFile);
}

bool ensureFile(const QString &path)
{
    // If another process creates the file between this check and the open, NewOnly fails but the
    // file exists, and it goes on to be restricted like any other.
    if (!QFile::exists(path)) {
        QFile file(path);
        // Created with these permissions, so no moment exists in which others could open it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) && !QFile::exists(path))
            return false;
    }
    return restrictFile(path);
}

void restrictFilesIn(const QString &directory)
{
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // Results are ignored, so one file that cannot be changed does not stop the rest.
    for (const QFileInfo &entry : entries)
        restrictFile(entry.absoluteFilePath());
}

QString cacheDirectory(const QString &name)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    // A failure here or below is not reported: the path comes back all the same, and a caller that
    // depends on the folder checks again, as scratchDirectory() does.
    ensureDirectory(cache);
    const QString path = QDir(cache).filePath(name);
    ensureDirectory(path);
    return path;
}

void keepQtSettingsPrivate()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (config.isEmpty())
        return;
    const QString folder = QDir(config).filePath(QStringLiteral("qt"));
    if (!ensureDirectory(config) || !ensureDirectory(folder))
        return;
    // The file is there, private, before Qt first writes it; its rewrites keep its permissions.
    ensureFile(QDir(folder).filePath(QStringLiteral("QtProject.conf")));
    // Reached once the folder is private. setPath() does not move QSettings objects that exist
    // already, so this has to run before Qt opens its own; one built on an explicit file name is
    // not affected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace PrivateFiles

namespace PrivateFiles {

QString scratchDirectory()
{
    ScratchFolder &s = scratch();
    QMutexLocker lock(&s.mutex);
    // The folder can disappear during a run, for instance when the cache is emptied; then a new
    // one is made.
    if (s.folder && s.folder->isValid() && QFileInfo(s.folder->path()).isDir())
        return s.folder->path();
    const QString root = cacheDirectory(kScratchFolder);
    if (root.isEmpty() || !ensureDirectory(root))
        return {};
    // This run has no folder yet at this point, so the sweep has none to spare.
    if (!s.swept) {
        s.swept = true;
        sweepStale(root, QString());
    }
    // QTemporaryDir makes the folder under a random name, owner-only, and fails rather than
    // take one that exists.
    auto folder = std::make_unique<QTemporaryDir>(QDir(root).filePath(kScratchPrefix + QStringLiteral("XXXXXX")));
    if (!folder->isValid())
        return {};
    auto held = std::make_unique<QLockFile>(QDir(folder->path()).filePath(kScratchLock));
    held->setStaleLockTime(0);
    // On this return the local pointers delete the new folder and the shared state is untouched,
    // so the next call tries afresh.
    if (!held->tryLock(0))
        return {};
    QFile::setPermissions(folder->path(), kOwnerFolder);
    s.folder = std::move(folder);
    s.held = std::move(held);
    return s.folder->path();
}

void removeStaleScratch()
{
    const QString root = scratchRoot();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    ScratchFolder &s = scratch();
    QMutexLocker lock(&s.mutex);
    // Counts as this run's sweep, so scratchDirectory() does not repeat it.
    s.swept = true;
    sweepStale(root, s.folder && s.folder->isValid() ? s.folder->path() : QString());
}

bool isScratchFile(const QString &path)
{
    QString own;
    {
        ScratchFolder &s = scratch();
        QMutexLocker lock(&s.mutex);
        if (!s.folder || !s.folder->isValid())
            return false;
        // Canonical paths resolve links and "..", so a path that merely passes through the folder
        // does not count.
        own = QFileInfo(s.folder->path()).canonicalFilePath();
    }
    const QString file = QFileInfo(path).canonicalFilePath();
    // The slash keeps "run-abc" from matching "run-abcd/x". A file that does not exist has no
    // canonical path and gives false.
    return !own.isEmpty() && !file.isEmpty() && file.startsWith(own + QLatin1Char('/'));
}

QString createFileIn(const QString &directory, const QString &stem, const QString &suffix, QFile &file)
{
    if (directory.isEmpty())
        return {};
    // Only a name already taken leads to another attempt; other failures end the loop at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The 64 random bits take at most 13 digits in base 36, as in "photo-k3f9x.jpg".
        const QString name = stem + QLatin1Char('-') + QString::number(QRandomGenerator::system()->generate64(), 36) + suffix;
        const QString path = QDir(directory).filePath(name);
#ifdef Q_OS_UNIX
        // O_EXCL fails on a name that exists, even as a link. The mode applies from creation, and
        // O_CLOEXEC keeps the descriptor from programs started later.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        file.setFileName(path);
        // From here `file` owns the descriptor and closes it. If it does not take it, the
        // descriptor is closed here and the empty file removed.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            QFile::remove(path);
            return {};
        }
        return path;
#else
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return path;
        if (QFile::exists(path))
            continue;
        return {};
#endif
    }
    return {};
}

QString createScratchFile(const QString &stem, const QString &suffix, QFile &file)
{
    // Without a scratch folder the directory is empty, and createFileIn() then returns an empty
    // path.
    return createFileIn(scratchDirectory(), stem, suffix, file);
}

} // namespace PrivateFiles
