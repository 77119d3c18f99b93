/*
 * Builds a ZIP archive in memory with minizip. pack() gives minizip the callbacks of a
 * MemoryZipStream, adds the entries in list order, closes the archive and returns the stream's
 * bytes. A failure at any step gives std::nullopt, not a partial archive.
 */
#include "platform/zip/memory_zip.h"

#include "platform/system_library.h"
#include "platform/zip/memory_zip_stream.h"

#include <QtCore/QDebug>

#include <zip.h>

namespace MemoryZip {

namespace {

// minizip's writer, loaded the first time an archive is made.
struct MemoryZipFunctions {
    KAVENDU_SYSTEM_FUNCTION(zipOpen2_64);
    KAVENDU_SYSTEM_FUNCTION(zipOpenNewFileInZip64);
    KAVENDU_SYSTEM_FUNCTION(zipWriteInFileInZip);
    KAVENDU_SYSTEM_FUNCTION(zipCloseFileInZip);
    KAVENDU_SYSTEM_FUNCTION(zipClose);
};

// The load is tried once; a failure is remembered and gives nullptr on each later call.
const MemoryZipFunctions *minizip()
{
    static const std::optional<MemoryZipFunctions> loaded = SystemLibrary::loadTable<MemoryZipFunctions>(
        SystemLibraryNames::minizip,
        [](SystemLibrary &library, MemoryZipFunctions &f) {
            KAVENDU_RESOLVE(library, f, zipOpen2_64);
            KAVENDU_RESOLVE(library, f, zipOpenNewFileInZip64);
            KAVENDU_RESOLVE(library, f, zipWriteInFileInZip);
            KAVENDU_RESOLVE(library, f, zipCloseFileInZip);
            KAVENDU_RESOLVE(library, f, zipClose);
        },
        [](const QString &failure) { qWarning().noquote() << QStringLiteral("[MemoryZip] Archives cannot be made: ") + failure; });
    return loaded ? &*loaded : nullptr;
}

} // namespace

std::optional<QByteArray> pack(const QList<Entry> &entries, const QDateTime &stamp)
{
    MemoryZipStream stream;
    zlib_filefunc64_def functions = stream.functions();
    const MemoryZipFunctions *f = minizip();
    if (!f)
        return std::nullopt;
    // "memory" is only a label handed to the open callback; no file name is involved.
    zipFile zip = f->zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip)
        return std::nullopt;
    zip_fileinfo info{};
    // An invalid stamp becomes the start of 1980, the earliest time a ZIP entry's date field can
    // hold.
    const QDateTime local = stamp.isValid() ? stamp : QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    info.tmz_date.tm_year = uInt(local.date().year());
    // minizip takes the full year but counts months from 0, so March goes in as 2.
    info.tmz_date.tm_mon = uInt(local.date().month() - 1);
    info.tmz_date.tm_mday = uInt(local.date().day());
    info.tmz_date.tm_hour = uInt(local.time().hour());
    info.tmz_date.tm_min = uInt(local.time().minute());
    info.tmz_date.tm_sec = uInt(local.time().second());
    bool ok = true;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // Each entry is opened, written and closed before the next; the first failing step ends
        // the loop.
        ok = f->zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0)
                == ZIP_OK
            && f->zipWriteInFileInZip(zip, entry.bytes.constData(), unsigned(entry.bytes.size())) == ZIP_OK
            && f->zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok)
            break;
    }
    // zipClose stands before `&& ok` so that it runs after a failed entry too, as it also releases
    // the handle. It writes the central directory, so the bytes are complete only after it.
    ok = f->zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok)
        return std::nullopt;
    return stream.bytes;
}

} // namespace MemoryZip
