#pragma once

#include "BmpFile.h"

#include <algorithm>
#include <cstring>

namespace platform {

/// Bytes in memory as a picture's source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        // An empty read may come with no buffer at all, which memcpy must not see.
        if (offset >= m_bytes.size() || size == 0)
            return 0;
        const std::size_t n = std::min<std::size_t>(size, m_bytes.size() - std::size_t(offset));
        std::memcpy(data, m_bytes.data() + offset, n);
        return n;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

}
