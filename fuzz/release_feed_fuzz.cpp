// Rows of the release feed: the release read from a row, the update decision, the size
// text, and the two checks the download makes of what the row names.
#include "fuzz_support.h"

#include "services/update/app_release_info.h"
#include "services/update/app_update_service.h"

#include <QtCore/QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QJsonObject row = fuzzObject(fuzzBytes(data + 1, size - 1), "file_name");
    AppReleaseInfo release;
    try {
        release = AppReleaseInfo::fromRow(row);
    } catch (const std::exception &) {
        return 0;
    }
    (void)classifyUpdate(int(data[0]) - 64, release);
    (void)release.formattedSize();
    (void)AppUpdateService::isAllowedDownloadUrl(QUrl(release.downloadUrl.trimmed()), data[0] & 1);

    // The saved installer's name never leaves its folder and is a name Windows keeps.
    const QString name = AppUpdateService::safeInstallerFileName(release.fileName);
    KV_FUZZ_CHECK(!name.isEmpty());
    KV_FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
    KV_FUZZ_CHECK(!name.contains(QLatin1Char(':')) && !name.contains(QChar(0)));
    KV_FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."));
    KV_FUZZ_CHECK(!name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' ')));
    return 0;
}
