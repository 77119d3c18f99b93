/*
 * Finds the relocation records of the loaded object around an address and lets the kernel drop
 * their pages. A walk over the loaded objects picks the one with a loadable segment containing the
 * address, and its dynamic section gives the place and size of the records. The range is then cut
 * short where lazy-binding records overlap it and trimmed to whole pages. A failed check yields an
 * empty range, which the release step reports as 0 bytes.
 */
#include "platform/module_memory.h"

#if defined(__linux__)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

struct ObjectSearch
{
    std::uintptr_t address = 0;
    const dl_phdr_info *found = nullptr;
    dl_phdr_info info{};
};

int findObject(dl_phdr_info *info, std::size_t, void *data)
{
    auto *search = static_cast<ObjectSearch *>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= start && search->address < start + segment.p_memsz) {
            // The copy outlives the callback, and `found` points into the search itself, so the
            // search must stay where it is while the result is used. Returning 1 ends the walk.
            search->info = *info;
            search->found = &search->info;
            return 1;
        }
    }
    return 0;
}

// The loaded segment that holds [start, end), or nullptr.
const ElfW(Phdr) *segmentHolding(const dl_phdr_info &object, std::uintptr_t start, std::uintptr_t end)
{
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = object.dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t from = object.dlpi_addr + segment.p_vaddr;
        // Measured by file size, not memory size: bytes past p_filesz are zero-filled and have no
        // content in the file.
        if (start >= from && end <= from + segment.p_filesz)
            return &segment;
    }
    return nullptr;
}

} // namespace

ModuleMemory::PageRange ModuleMemory::relocationRecordPages(const void *address)
{
    ObjectSearch search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    dl_iterate_phdr(findObject, &search);
    if (!search.found)
        return {};
    const dl_phdr_info &object = *search.found;

    const ElfW(Dyn) *dynamic = nullptr;
    for (ElfW(Half) i = 0; i < object.dlpi_phnum; ++i) {
        if (object.dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn) *>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
    }
    if (!dynamic)
        return {};

    std::uintptr_t records = 0, recordsSize = 0, lazyRecords = 0, lazySize = 0;
    // The entries may come in any order, so addresses and sizes are collected first and combined
    // after the loop.
    for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_RELA: records = entry->d_un.d_ptr; break;
        case DT_RELASZ: recordsSize = entry->d_un.d_val; break;
        case DT_JMPREL: lazyRecords = entry->d_un.d_ptr; break;
        case DT_PLTRELSZ: lazySize = entry->d_un.d_val; break;
        case DT_TEXTREL: return {}; // the loader wrote into read-only pages: they are not the file's
        case DT_FLAGS:
            if (entry->d_un.d_val & DF_TEXTREL)
                return {};
            break;
        default: break;
        }
    }
    if (!records || !recordsSize)
        return {};

    // Some loaders (glibc) keep these entries as run-time addresses, others as the file's.
    const auto toAddress = [&](std::uintptr_t value) -> std::uintptr_t {
        if (!value)
            return 0;
        // With the object loaded at 0x7f0000000000, a value of 0x1000 lies in no segment and
        // becomes 0x7f0000001000, while 0x7f0000001000 is found in one and kept.
        if (segmentHolding(object, value, value + 1))
            return value;
        return object.dlpi_addr + value;
    };
    std::uintptr_t start = toAddress(records);
    std::uintptr_t end = start + recordsSize;
    const ElfW(Phdr) *segment = segmentHolding(object, start, end);
    // Dropping pages of a writable segment would lose what was written to them.
    if (!segment || (segment->p_flags & PF_W))
        return {};
    // The lazy-binding records are read whenever a function is first called.
    if (const std::uintptr_t lazy = toAddress(lazyRecords); lazy && lazySize && lazy < end && lazy + lazySize > start)
        end = std::max(start, lazy);

    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, so pages shared with neighbouring data stay. With
    // 4096-byte pages, 0x1234 to 0x5678 becomes 0x2000 to 0x5000.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    // Records inside a single page can put `last` below `first`, and the unsigned subtraction
    // would wrap.
    if (last <= first)
        return {};
    return {first, last - first};
}

std::size_t ModuleMemory::releaseRelocationRecords(const void *address)
{
    const PageRange pages = relocationRecordPages(address);
    // The mapping itself stays: a later read of a dropped page brings it back from the file.
    if (!pages.length || madvise(reinterpret_cast<void *>(pages.start), pages.length, MADV_DONTNEED) != 0)
        return 0;
    return pages.length;
}

#else

ModuleMemory::PageRange ModuleMemory::relocationRecordPages(const void *)
{
    return {};
}

std::size_t ModuleMemory::releaseRelocationRecords(const void *)
{
    return 0;
}

#endif
