#include "platform/zip/memory_zip.h"

#include "platform/system_library.h"

#include <QtCore/QDebug>

#include <zip.h>

#include <cstring>

namespace MemoryZip {

namespace {

struct MemoryZipStream
{
    QByteArray bytes;
    qint64 position = 0;
};

voidpf memoryZipOpen(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong memoryZipRead(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *memory = static_cast<MemoryZipStream *>(stream);
    const qint64 count = qBound<qint64>(0, memory->bytes.size() - memory->position, qint64(size));
    std::memcpy(buffer, memory->bytes.constData() + memory->position, size_t(count));
    memory->position += count;
    return uLong(count);
}

uLong memoryZipWrite(voidpf, voidpf stream, const void *buffer, uLong size)
{
    auto *memory = static_cast<MemoryZipStream *>(stream);
    const qint64 end = memory->position + qint64(size);
    if (end > memory->bytes.size())
        memory->bytes.resize(end);
    std::memcpy(memory->bytes.data() + memory->position, buffer, size);
    memory->position = end;
    return size;
}

ZPOS64_T memoryZipTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<MemoryZipStream *>(stream)->position);
}

long memoryZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *memory = static_cast<MemoryZipStream *>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = memory->bytes.size();
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > memory->bytes.size())
        return -1;
    memory->position = target;
    return 0;
}

int memoryZipClose(voidpf, voidpf)
{
    return 0;
}

int memoryZipError(voidpf, voidpf)
{
    return 0;
}

// minizip's writer, loaded the first time an archive is made.
struct MemoryZipFunctions {
    KAVENDU_SYSTEM_FUNCTION(zipOpen2_64);
    KAVENDU_SYSTEM_FUNCTION(zipOpenNewFileInZip64);
    KAVENDU_SYSTEM_FUNCTION(zipWriteInFileInZip);
    KAVENDU_SYSTEM_FUNCTION(zipCloseFileInZip);
    KAVENDU_SYSTEM_FUNCTION(zipClose);
};

const MemoryZipFunctions *minizip()
{
    static const std::optional<MemoryZipFunctions> loaded = []() -> std::optional<MemoryZipFunctions> {
        SystemLibrary library(SystemLibraryNames::minizip);
        MemoryZipFunctions f;
        KAVENDU_RESOLVE(library, f, zipOpen2_64);
        KAVENDU_RESOLVE(library, f, zipOpenNewFileInZip64);
        KAVENDU_RESOLVE(library, f, zipWriteInFileInZip);
        KAVENDU_RESOLVE(library, f, zipCloseFileInZip);
        KAVENDU_RESOLVE(library, f, zipClose);
        if (!library.complete()) {
            qWarning().noquote() << QStringLiteral("[MemoryZip] Archives cannot be made: ") + library.failure();
            return std::nullopt;
        }
        return f;
    }();
    return loaded ? &*loaded : nullptr;
}

} // namespace

std::optional<QByteArray> pack(const QList<Entry> &entries, const QDateTime &stamp)
{
    MemoryZipStream stream;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memoryZipOpen;
    functions.zread_file = memoryZipRead;
    functions.zwrite_file = memoryZipWrite;
    functions.ztell64_file = memoryZipTell;
    functions.zseek64_file = memoryZipSeek;
    functions.zclose_file = memoryZipClose;
    functions.zerror_file = memoryZipError;
    functions.opaque = &stream;
    const MemoryZipFunctions *f = minizip();
    if (!f)
        return std::nullopt;
    zipFile zip = f->zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip)
        return std::nullopt;
    zip_fileinfo info{};
    const QDateTime local = stamp.isValid() ? stamp : QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    info.tmz_date.tm_year = uInt(local.date().year());
    info.tmz_date.tm_mon = uInt(local.date().month() - 1);
    info.tmz_date.tm_mday = uInt(local.date().day());
    info.tmz_date.tm_hour = uInt(local.time().hour());
    info.tmz_date.tm_min = uInt(local.time().minute());
    info.tmz_date.tm_sec = uInt(local.time().second());
    bool ok = true;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        ok = f->zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0)
                == ZIP_OK
            && f->zipWriteInFileInZip(zip, entry.bytes.constData(), unsigned(entry.bytes.size())) == ZIP_OK
            && f->zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok)
            break;
    }
    ok = f->zipClose(zip, nullptr) == ZIP_OK && ok;
    if (!ok)
        return std::nullopt;
    return stream.bytes;
}

} // namespace MemoryZip
