// The run's private folder: owner-only, made afresh, and the folders of ended runs removed
// at the next start while those of runs still going stay.
#include "platform/native_plugins.h"
#include "platform/private_files.h"
#include "support/test_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

class PrivateFilesTest : public PlatformFixture
{
protected:
    static QString root() { return QFileInfo(PrivateFiles::scratchDirectory()).absolutePath(); }
    // A folder of another run, with a file in it.
    static QString otherRunFolder(const QString &name)
    {
        const QString path = QDir(root()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        QFile keep(QDir(path).filePath(QStringLiteral("photo.jpg")));
        EXPECT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("jpeg");
        return path;
    }
    static QFileDevice::Permissions others()
    {
        return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    }
};

TEST_F(PrivateFilesTest, TheRunsFolderIsOwnerOnlyAndItsFilesAreNew)
{
    const QString folder = PrivateFiles::scratchDirectory();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/')));
    EXPECT_EQ(QFile::permissions(folder) & others(), QFileDevice::Permissions());
    EXPECT_EQ(PrivateFiles::scratchDirectory(), folder) << "one folder for the whole run";

    QFile a, b;
    const QString first = PrivateFiles::createScratchFile(QStringLiteral("doc"), QStringLiteral(".pdf"), a);
    const QString second = PrivateFiles::createScratchFile(QStringLiteral("doc"), QStringLiteral(".pdf"), b);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(a.isOpen() && b.isOpen());
    EXPECT_EQ(QFile::permissions(first) & others(), QFileDevice::Permissions());
    EXPECT_TRUE(PrivateFiles::isScratchFile(first));
    EXPECT_FALSE(PrivateFiles::isScratchFile(tempPath(QStringLiteral("doc.pdf"))));
    a.close();
    b.close();
    QFile::remove(first);
    QFile::remove(second);
}

// The caches hold what a user looked at (tiles named by hashes of their addresses,
// pictures): the cache location and each cache folder are owner-only, also where an older
// build left them open.
TEST_F(PrivateFilesTest, CacheFoldersAreOwnerOnly)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ASSERT_FALSE(cache.isEmpty());
    const QFileDevice::Permissions wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QDir().mkpath(QDir(cache).filePath(QStringLiteral("map_tiles"))));
    QFile::setPermissions(cache, wide);
    QFile::setPermissions(QDir(cache).filePath(QStringLiteral("map_tiles")), wide);
    for (const QString &name : {QStringLiteral("map_tiles"), QStringLiteral("map_tiles_import_preview")}) {
        const QString folder = PrivateFiles::cacheDirectory(name);
        EXPECT_EQ(folder, QDir(cache).filePath(name));
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(QFile::permissions(folder) & others(), QFileDevice::Permissions()) << name.toStdString();
    }
    EXPECT_EQ(QFile::permissions(cache) & others(), QFileDevice::Permissions());
}

// Qt's file dialog remembers the folders it was in. Not in the QtProject.conf of the user's
// config root, which every program (and, at 0644, every user) can read: in an owner-only
// file of the application's config folder.
TEST_F(PrivateFilesTest, TheFileDialogsHistoryStaysInAnOwnerOnlyFile)
{
    const QString shared =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("QtProject.conf"));
    QFile::remove(shared);
    registerNativePlugins(); // as at start
    const QString visited = tempPath(QStringLiteral("visited-coop-folder"));
    ASSERT_TRUE(QDir().mkpath(visited));
    {
        QFileDialog dialog(nullptr, QStringLiteral("Pick"), visited);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setHistory({visited});
    } // the dialog writes its settings as it goes
    if (QFile::exists(shared)) {
        QFile file(shared);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("visited-coop-folder")) << "the folders visited stay out of the shared file";
    }
    const QString kept = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                             .filePath(QStringLiteral("qt/QtProject.conf"));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kept.toStdString();
    EXPECT_TRUE(file.readAll().contains("visited-coop-folder")) << "the dialog still finds its way back";
    EXPECT_EQ(QFile::permissions(kept) & others(), QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(QFileInfo(kept).absolutePath()) & others(), QFileDevice::Permissions());
}

#ifdef Q_OS_UNIX
TEST_F(PrivateFilesTest, FoldersOfEndedRunsGoAtStartAndThoseOfLiveRunsStay)
{
    const QString own = PrivateFiles::scratchDirectory();
    ASSERT_FALSE(own.isEmpty());

    // A run that crashed before it took its lock.
    const QString unlocked = otherRunFolder(QStringLiteral("run-crashed"));
    // A run that ended: its lock names a process that no longer exists.
    const QString ended = otherRunFolder(QStringLiteral("run-ended"));
    {
        QLockFile lock(QDir(ended).filePath(QStringLiteral(".held")));
        ASSERT_TRUE(lock.tryLock(0));
        QFile file(QDir(ended).filePath(QStringLiteral(".held")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        qint64 gone = 4194000;
        while (::kill(pid_t(gone), 0) == 0 || errno != ESRCH)
            ++gone;
        content = QByteArray::number(gone) + content.mid(content.indexOf('\n'));
        lock.unlock();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // A run that goes on (another window of the app): its lock is held.
    const QString live = otherRunFolder(QStringLiteral("run-live"));
    QLockFile held(QDir(live).filePath(QStringLiteral(".held")));
    ASSERT_TRUE(held.tryLock(0));
    // A link named like a run's folder, to a folder of the user's: never followed.
    const QString victim = tempPath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(victim));
    QFile victimFile(QDir(victim).filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.close();
    const QString link = QDir(root()).filePath(QStringLiteral("run-link"));
    ASSERT_TRUE(QFile::link(victim, link));

    registerNativePlugins(); // as at start

    EXPECT_FALSE(QFileInfo::exists(unlocked));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(QDir(live).filePath(QStringLiteral("photo.jpg")))) << "a live run keeps its files";
    EXPECT_TRUE(QFileInfo(own).isDir()) << "this run keeps its own";
    EXPECT_TRUE(QFileInfo::exists(QDir(victim).filePath(QStringLiteral("keep.txt"))));

    held.unlock();
    QDir(live).removeRecursively();
    QFile::remove(link);
}
#endif

} // namespace
