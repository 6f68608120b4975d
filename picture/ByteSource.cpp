#include "ByteSource.h"

#include <algorithm>
#include <cstring>

namespace picture {

std::size_t MemorySource::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    // An empty read may come with no buffer at all, which memcpy must not see.
    if (offset >= m_bytes.size() || size == 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(size, m_bytes.size() - std::size_t(offset));
    std::memcpy(data, m_bytes.data() + offset, n);
    return n;
}

FileSource::FileSource(const std::string& path, files::Links links) : m_file(path, links) { }

std::size_t FileSource::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    return m_file.readAt(offset, data, size);
}

}
