#pragma once

#include "MemoryRelease.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace files {

/// Bytes read from a stream, in a buffer that grows by doubling without being filled first.
class StreamBytes {
public:
    std::span<const std::uint8_t> bytes() const { return { m_data.get(), m_size }; }
    std::string_view text() const { return { reinterpret_cast<const char*>(m_data.get()), m_size }; }
    std::size_t size() const { return m_size; }

private:
    friend class InputFile;
    std::unique_ptr<std::uint8_t[], MemoryRelease> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}
