#include "OutputBytes.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "files/MappedMemory.h"

#include <cerrno>
#include <cstring>

namespace cli {

void OutputBytes::reserve(std::size_t size)
{
    if (size <= m_capacity)
        return;
    // Memory that nobody writes costs nothing, so a generous reservation is free.
    auto* mapped = reinterpret_cast<char*>(files::mapMemory(size, 0, files::Commitment::reservedOnly));
    if (!mapped)
        throw base::Error(base::messages::systemError(ENOMEM));
    std::unique_ptr<char[], files::MemoryRelease> grown(mapped, files::MemoryRelease(size));
    if (m_size > 0)
        std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = size;
}

void OutputBytes::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    grew(bytes.size());
}

}
