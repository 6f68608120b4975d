/*
 * Maps anonymous memory on a huge-page boundary by asking for one huge page too many and unmapping
 * the surplus at both ends.
 */
#include "MappedMemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace files {

namespace {
    std::size_t roundedToHugePages(std::size_t size)
    {
        return (size + hugePageSize - 1) / hugePageSize * hugePageSize;
    }
}

std::uint8_t* mapMemory(std::size_t size, std::size_t hugeFrom, Commitment commitment)
{
    // Rounding and the extra huge page add less than two huge pages, so the sums below cannot
    // overflow.
    if (size > std::size_t(PTRDIFF_MAX) - 2 * hugePageSize)
        return nullptr;
    // Mapped one huge page longer, so that the memory can start on a huge-page boundary.
    const std::size_t rounded = roundedToHugePages(size);
    const int flags
        = MAP_PRIVATE | MAP_ANONYMOUS | (commitment == Commitment::reservedOnly ? MAP_NORESERVE : 0);
    void* mapped = ::mmap(nullptr, rounded + hugePageSize, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<std::uint8_t*>(mapped);
    // A mapping at 3 MiB gives a skip of 1 MiB and leaves 1 MiB to cut behind; an aligned one
    // gives 0.
    const std::size_t skip
        = (hugePageSize - reinterpret_cast<std::uintptr_t>(start) % hugePageSize) % hugePageSize;
    if (skip > 0)
        ::munmap(start, skip);
    if (hugePageSize - skip > 0)
        ::munmap(start + skip + rounded, hugePageSize - skip);
#ifdef MADV_HUGEPAGE
    const std::size_t huge = roundedToHugePages(hugeFrom);
    if (huge < rounded)
        ::madvise(start + skip + huge, rounded - huge, MADV_HUGEPAGE);
#endif
    return start + skip;
}

// Rounds the size as mapMemory did, so the mapping's tail goes too.
void unmapMemory(std::uint8_t* start, std::size_t size) { ::munmap(start, roundedToHugePages(size)); }

}
