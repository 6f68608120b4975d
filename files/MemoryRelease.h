#pragma once

#include "MappedMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace files {

/// How a buffer that is either from malloc or from mapMemory is given back: a unique_ptr's deleter
/// that remembers which of the two it came from, by the size that was mapped.
struct MemoryRelease {
    MemoryRelease() = default;
    /// A buffer that mapMemory gave for mapped bytes.
    explicit MemoryRelease(std::size_t mapped) : mappedSize(mapped) { }
    void operator()(void* start) const
    {
        if (mappedSize > 0)
            unmapMemory(static_cast<std::uint8_t*>(start), mappedSize);
        else
            std::free(start);
    }
    /// 0 for a buffer from malloc or calloc.
    std::size_t mappedSize = 0;
};

}
