#pragma once

#include <cstddef>
#include <cstdint>

// Once the loader has linked a shared object, the table of its relocation records
// (DT_RELA: 24 bytes for every pointer it had to fill in, most of them in vtables) is never
// read again, yet its pages stay mapped and count as the process's resident memory: about
// 1 MB for the application module. They are clean pages of a read-only file mapping, so
// they can be handed back to the system; the lazy-binding records (DT_JMPREL) are kept.
namespace ModuleMemory {

struct PageRange
{
    std::uintptr_t start = 0;
    std::size_t length = 0;
};

// The whole pages of the relocation records of the object that holds `address`, without the
// lazy-binding ones; empty where there is nothing that may be handed back (no such object,
// no records, records in a writable segment or an object with text relocations, or a system
// other than Linux).
PageRange relocationRecordPages(const void *address);

// Hands back the whole pages of the relocation records of the object that holds `address`
// (relocationRecordPages) and returns their size in bytes; 0 where there is nothing to do.
std::size_t releaseRelocationRecords(const void *address);

} // namespace ModuleMemory
