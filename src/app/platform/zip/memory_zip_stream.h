/*
 * Lets minizip treat a byte array as a file through a table of callbacks. Opening hands back the
 * table's opaque pointer, so the later calls receive this same object as their stream and share
 * its one position.
 */
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <ioapi.h>

#include <cstring>

// An archive held in memory for minizip: its file functions read and seek in `bytes`, and
// write into them unless the stream is read-only (a workbook being unpacked).
struct MemoryZipStream
{
    QByteArray bytes;
    qint64 position = 0;
    bool readOnly = false;

    // The file functions for zipOpen2_64 and unzOpen2_64, working on this stream.
    zlib_filefunc64_def functions()
    {
        zlib_filefunc64_def table{};
        table.zopen64_file = [](voidpf opaque, const void *, int) -> voidpf { return opaque; };
        table.zread_file = [](voidpf, voidpf stream, void *buffer, uLong size) -> uLong {
            auto *memory = static_cast<MemoryZipStream *>(stream);
            // A read stops at the end of the data: with 100 bytes and the position at 90, a
            // request for 20 copies 10 and returns 10, and the next returns 0.
            const qint64 count = qBound<qint64>(0, memory->bytes.size() - memory->position, qint64(size));
            std::memcpy(buffer, memory->bytes.constData() + memory->position, size_t(count));
            memory->position += count;
            return uLong(count);
        };
        table.zwrite_file = [](voidpf, voidpf stream, const void *buffer, uLong size) -> uLong {
            auto *memory = static_cast<MemoryZipStream *>(stream);
            if (memory->readOnly)
                return 0;
            // Writing 20 bytes at 90 of 100 grows the array to 110, while writing them at 40
            // overwrites in place and keeps its length, so earlier headers can be patched.
            const qint64 end = memory->position + qint64(size);
            if (end > memory->bytes.size())
                memory->bytes.resize(end);
            std::memcpy(memory->bytes.data() + memory->position, buffer, size);
            memory->position = end;
            return size;
        };
        table.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T {
            return ZPOS64_T(static_cast<MemoryZipStream *>(stream)->position);
        };
        table.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
            auto *memory = static_cast<MemoryZipStream *>(stream);
            qint64 base = 0;
            if (origin == ZLIB_FILEFUNC_SEEK_CUR)
                base = memory->position;
            else if (origin == ZLIB_FILEFUNC_SEEK_END)
                base = memory->bytes.size();
            const qint64 target = base + qint64(offset);
            // The end itself is a valid target, needed for appending; a refused seek leaves the
            // position alone.
            if (target < 0 || target > memory->bytes.size())
                return -1;
            memory->position = target;
            return 0;
        };
        table.zclose_file = [](voidpf, voidpf) -> int { return 0; };
        table.zerror_file = [](voidpf, voidpf) -> int { return 0; };
        // The table keeps a bare pointer, so the stream must outlive the archive handle and stay
        // at its address.
        table.opaque = this;
        return table;
    }
};
