// The levels of the source tree (docs/architecture.md): a file includes headers of its own
// level and of the levels below it, never of one above. The check reads the sources
// themselves, so an include that climbs fails here, naming the file, the line and both levels.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Level {
    const char *folder; // under src/
    int level;
};

// From the bottom. The network and device layers implement the platform's interfaces and
// stand beside it; the module entry and the launcher stand above everything they start.
constexpr Level kLevels[] = {
    {"app/platform", 0},   {"app/utils", 0},   {"network", 0},       {"devices", 0},
    {"app/domain", 1},     {"app/l10n", 2},    {"app/theme", 2},     {"app/services", 3},
    {"app/models", 3},     {"app/widgets", 4}, {"app/navigation", 5}, {"app/screens", 6},
    {"app/app_entry", 7},  {"launcher", 7},
};

QString sourceRoot()
{
    return QDir::cleanPath(QStringLiteral(KAVENDU_SOURCE_DIR) + QStringLiteral("/src"));
}

// The level and its folder of a path under src/ ("app/l10n/l10n.cpp"); none for what stands
// outside the levels (the precompiled headers, which the build puts before every source).
std::optional<Level> levelOf(const QString &path)
{
    for (const Level &level : kLevels) {
        const QString folder = QString::fromLatin1(level.folder);
        if (path == folder + QStringLiteral(".h") || path == folder + QStringLiteral(".cpp")
            || path.startsWith(folder + QLatin1Char('/')))
            return level;
    }
    return std::nullopt;
}

QString describe(const Level &level)
{
    return QStringLiteral("level %1 (%2)").arg(level.level).arg(QString::fromLatin1(level.folder));
}

// The header an include names, as a path under src/: beside the including file, then from
// src/app/ and src/ (the include directories of the targets). Empty for one outside the tree
// (a generated header, a system one).
QString resolveInclude(const QString &includingFile, const QString &name)
{
    const QDir root(sourceRoot());
    const QString beside = QFileInfo(root.filePath(includingFile)).path();
    for (const QString &base : {beside, root.filePath(QStringLiteral("app")), root.path()}) {
        const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + name);
        if (QFileInfo(candidate).isFile() && candidate.startsWith(root.path() + QLatin1Char('/')))
            return root.relativeFilePath(candidate);
    }
    return {};
}

struct Climb {
    QString file;
    int line;
    QString include;
    QString message;
};

QList<Climb> climbs()
{
    static const QRegularExpression includeLine(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    QList<Climb> found;
    const QDir root(sourceRoot());
    QDirIterator it(root.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = root.relativeFilePath(it.next());
        const std::optional<Level> own = levelOf(file);
        if (!own)
            continue;
        QFile source(root.filePath(file));
        if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&source);
        for (int line = 1; !in.atEnd(); ++line) {
            const QRegularExpressionMatch match = includeLine.match(in.readLine());
            if (!match.hasMatch())
                continue;
            const QString header = resolveInclude(file, match.captured(1));
            const std::optional<Level> target = header.isEmpty() ? std::nullopt : levelOf(header);
            if (target && target->level > own->level)
                found.append({file, line, match.captured(1),
                              QStringLiteral("src/%1:%2 includes %3: %4 reaches up to %5")
                                  .arg(file)
                                  .arg(line)
                                  .arg(match.captured(1), describe(*own), describe(*target))});
        }
    }
    return found;
}

TEST(IncludeLevels, NoIncludeClimbsALevel)
{
    for (const Climb &climb : climbs())
        ADD_FAILURE() << climb.message.toStdString();
}

TEST(IncludeLevels, EveryFolderOfTheApplicationHasALevel)
{
    // A folder without a level would escape the check above.
    const QDir app(sourceRoot() + QStringLiteral("/app"));
    const QStringList folders = app.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        if (folder == QLatin1String("resources"))
            continue; // icons, fonts and pictures, read through the Qt resource system
        EXPECT_TRUE(levelOf(QStringLiteral("app/") + folder + QStringLiteral("/x.cpp")).has_value())
            << "src/app/" << folder.toStdString() << " has no level";
    }
    ASSERT_FALSE(folders.isEmpty()) << app.path().toStdString();
}

TEST(IncludeLevels, PathsTakeTheLevelOfTheirFolder)
{
    const struct {
        const char *path;
        std::optional<int> level;
    } cases[] = {
        {"app/utils/money.h", 0},
        {"network/qt_sockets.cpp", 0},
        {"app/domain/role_alert.h", 1},
        {"app/l10n/l10n.cpp", 2},
        {"app/services/kyc/x.cpp", 3},
        {"app/models/sync_center/sync_queue_models.h", 3},
        {"app/widgets/kit/x.h", 4},
        {"app/navigation/navigator.h", 5},
        {"app/screens/kyc/kyc_pages.cpp", 6},
        {"app/app_entry.cpp", 7},
        {"launcher/main.cpp", 7},
        {"app/pch_core.h", std::nullopt},
        {"app/platformer/x.h", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<Level> level = levelOf(QString::fromLatin1(c.path));
        EXPECT_EQ(level ? std::optional<int>(level->level) : std::nullopt, c.level) << c.path;
    }
}

TEST(IncludeLevels, IncludesAreFoundWhereTheCompilerFindsThem)
{
    EXPECT_EQ(resolveInclude(QStringLiteral("app/l10n/l10n.cpp"), QStringLiteral("services/app_state.h")),
              QStringLiteral("app/services/app_state.h"));
    EXPECT_EQ(resolveInclude(QStringLiteral("launcher/main.cpp"), QStringLiteral("../app/app_entry.h")),
              QStringLiteral("app/app_entry.h"));
    EXPECT_EQ(resolveInclude(QStringLiteral("devices/device_layers.cpp"), QStringLiteral("devices/device_layers.h")),
              QStringLiteral("devices/device_layers.h"));
    EXPECT_EQ(resolveInclude(QStringLiteral("app/l10n/l10n.cpp"), QStringLiteral("system_library_names.h")), QString());
}

} // namespace
