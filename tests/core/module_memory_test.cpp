// Handing back a loaded object's relocation records: the pages leave the process's resident
// memory, the object keeps working, and nothing but those read-only pages is touched.
#include "platform/module_memory.h"
#include "services/app_state.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#if defined(__linux__)
#include <unistd.h>

namespace {

// Whether the page at `address` is mapped into this process (pagemap's "present" bit).
bool pagePresent(std::uintptr_t address)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> map(std::fopen("/proc/self/pagemap", "rb"), &std::fclose);
    if (!map)
        return false;
    const long page = sysconf(_SC_PAGESIZE);
    std::uint64_t entry = 0;
    if (std::fseek(map.get(), long(address / std::uintptr_t(page)) * long(sizeof entry), SEEK_SET) != 0
        || std::fread(&entry, sizeof entry, 1, map.get()) != 1)
        return false;
    return (entry >> 63) & 1;
}

std::size_t presentPages(const ModuleMemory::PageRange &range)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    std::size_t present = 0;
    for (std::uintptr_t at = range.start; at < range.start + range.length; at += page)
        present += pagePresent(at) ? 1 : 0;
    return present;
}

void touch(const ModuleMemory::PageRange &range)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    volatile unsigned char sum = 0;
    for (std::uintptr_t at = range.start; at < range.start + range.length; at += page)
        sum = sum + *reinterpret_cast<const volatile unsigned char *>(at);
    (void)sum;
}

[[noreturn]] void throwThroughTheObject()
{
    throw std::runtime_error("unwound");
}

} // namespace

TEST(ModuleMemory, TheRelocationRecordsOfTheApplicationCodeLeaveResidentMemory)
{
    // The object that holds the application code: the shared library of the tests or the
    // test program itself, depending on the build.
    const void *inApplicationCode = reinterpret_cast<const void *>(&AppState::instance);
    const ModuleMemory::PageRange pages = ModuleMemory::relocationRecordPages(inApplicationCode);
    ASSERT_GT(pages.length, 0u) << "the application code has records worth handing back";
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(pages.start % page, 0u);
    EXPECT_EQ(pages.length % page, 0u);

    touch(pages);
    ASSERT_EQ(presentPages(pages), pages.length / page);
    EXPECT_EQ(ModuleMemory::releaseRelocationRecords(inApplicationCode), pages.length);
    EXPECT_EQ(presentPages(pages), 0u);

    // The object still works: its functions, its data, its unwind tables.
    AppState &state = AppState::instance();
    EXPECT_EQ(&state, &AppState::instance());
    EXPECT_FALSE(state.currentLocale().isEmpty());
    EXPECT_THROW(throwThroughTheObject(), std::runtime_error);
    // The pages read as the file's bytes again when something reads them.
    touch(pages);
}

TEST(ModuleMemory, NothingOutsideALoadedObjectIsHandedBack)
{
    const auto onTheHeap = std::make_unique<int>(7);
    EXPECT_EQ(ModuleMemory::relocationRecordPages(onTheHeap.get()).length, 0u);
    EXPECT_EQ(ModuleMemory::releaseRelocationRecords(onTheHeap.get()), 0u);
    int onTheStack = 0;
    EXPECT_EQ(ModuleMemory::releaseRelocationRecords(&onTheStack), 0u);
    EXPECT_EQ(*onTheHeap, 7);
}

#endif
