/*
 * Turns one row of the update feed into an AppReleaseInfo and ranks it against the installed
 * build. fromRow goes column by column through small typed readers, which give a missing or null
 * value its default and throw on a wrong type, so one bad column rejects the whole row.
 * classifyUpdate then works from the build numbers and the critical flag alone.
 */
#include "services/update/app_release_info.h"

#include "utils/json_numbers.h"

#include <QtCore/QJsonValue>

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void wrongType(const char *column)
{
    throw std::runtime_error(std::string("app_versions column \"") + column + "\" has an unexpected type");
}

bool present(const QJsonObject &row, const char *column)
{
    const QJsonValue v = row.value(QLatin1String(column));
    return !v.isUndefined() && !v.isNull();
}

QString text(const QJsonObject &row, const char *column, const QString &fallback)
{
    if (!present(row, column))
        return fallback;
    const QJsonValue v = row.value(QLatin1String(column));
    if (!v.isString())
        wrongType(column);
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject &row, const char *column)
{
    if (!present(row, column))
        return std::nullopt;
    return text(row, column, {});
}

int integer(const QJsonObject &row, const char *column, int fallback)
{
    if (!present(row, column))
        return fallback;
    const QJsonValue v = row.value(QLatin1String(column));
    const double d = v.toDouble();
    if (!v.isDouble() || std::floor(d) != d || std::abs(d) > 2147483647.0)
        wrongType(column);
    return static_cast<int>(d);
}

bool boolean(const QJsonObject &row, const char *column, bool fallback)
{
    if (!present(row, column))
        return fallback;
    const QJsonValue v = row.value(QLatin1String(column));
    if (!v.isBool())
        wrongType(column);
    return v.toBool();
}

} // namespace

QString formatMegabytes(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 MB");
    // 13107200 bytes give "12.5 MB"; a handful of bytes gives "0.0 MB".
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString AppReleaseInfo::formattedSize() const
{
    if (!fileSizeBytes || *fileSizeBytes <= 0)
        return {};
    return formatMegabytes(*fileSizeBytes);
}

// Columns whose value is dropped are still read, so a wrong type in one of them throws too.
AppReleaseInfo AppReleaseInfo::fromRow(const QJsonObject &row)
{
    AppReleaseInfo info;
    info.id = text(row, "id", {});
    (void)text(row, "platform", {});
    info.version = text(row, "version", QStringLiteral("1.0.0"));
    info.buildNumber = integer(row, "build_number", 1);
    // Read for completeness of the row's shape; the decision uses builds only.
    (void)optionalText(row, "min_supported_version");
    info.minSupportedBuild = integer(row, "min_supported_build", 1);
    info.downloadUrl = text(row, "download_url", {});
    info.fileName = text(row, "file_name", {});
    // A size no whole number of bytes can hold is absent.
    info.fileSizeBytes = JsonNumbers::wholeNumber(row.value(QLatin1String("file_size_bytes")));
    info.sha256 = optionalText(row, "sha256");
    info.title = text(row, "title", QStringLiteral("New Update Available"));
    info.releaseNotes = optionalText(row, "release_notes");
    // An empty release_notes text counts as present; changelog is consulted when that column is
    // absent or null.
    if (!info.releaseNotes)
        info.releaseNotes = optionalText(row, "changelog");
    info.isCritical = boolean(row, "is_critical", false);
    (void)boolean(row, "is_active", true);
    return info;
}

UpdateCheckStatus classifyUpdate(int installedBuild, const AppReleaseInfo &release)
{
    // With installed build 7, minimum 5 and newest 9 the update is soft, or critical if the
    // release is flagged so; with installed build 4 it is critical either way.
    if (installedBuild < release.minSupportedBuild || (release.isCritical && installedBuild < release.buildNumber))
        return UpdateCheckStatus::criticalUpdateRequired;
    if (installedBuild < release.buildNumber)
        return UpdateCheckStatus::softUpdateAvailable;
    return UpdateCheckStatus::upToDate;
}
