#pragma once

#include "files/MemoryRelease.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace cli {

/// The bytes a command prints, collected in memory until it has succeeded: the longest text makes
/// 28 MiB of UTF-8. They lie in memory mapped in huge pages, so that writing them faults a page
/// in 2 MiB rather than in 4 KiB, and a writer may fill the room past the end before it counts it.
class OutputBytes {
public:
    std::string_view text() const { return { m_data.get(), m_size }; }
    std::size_t size() const { return m_size; }
    void clear() { m_size = 0; }

    /// Makes room for at least size bytes in all.
    void reserve(std::size_t size);
    /// Room for count more bytes past the end, which grew() then counts.
    char* room(std::size_t count)
    {
        if (m_capacity - m_size < count) [[unlikely]]
            reserve(m_size + count > 2 * m_capacity ? m_size + count : 2 * m_capacity);
        return m_data.get() + m_size;
    }
    void grew(std::size_t count) { m_size += count; }
    void append(std::string_view bytes);
    /// Drops the last byte, which there must be.
    void dropLast() { --m_size; }

private:
    std::unique_ptr<char[], files::MemoryRelease> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}
