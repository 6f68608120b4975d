/*
 * Keeps m_data, m_size and m_capacity pointed at either a growing mapping or the current piece of
 * an OutputPrinter, so that room() and grew() work alike in both states. When capacity runs short,
 * makeRoom() grows the mapping, or hands the piece over and takes another. printTo() switches from
 * collecting to printing, and finishPrinting() switches back with nothing held.
 */
#include "OutputBytes.h"

#include "OutputPrinter.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "files/MappedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cli {

OutputBytes::OutputBytes() = default;
OutputBytes::~OutputBytes() = default;

void OutputBytes::reserve(std::size_t size)
{
    if (m_printer || size <= m_capacity)
        return;
    // Memory that nobody writes costs nothing, so a generous reservation is free.
    auto* mapped = reinterpret_cast<char*>(files::mapMemory(size, 0, files::Commitment::reservedOnly));
    if (!mapped)
        throw base::Error(base::messages::systemError(ENOMEM));
    std::unique_ptr<char[], files::MemoryRelease> grown(mapped, files::MemoryRelease(size));
    if (m_size > 0)
        std::memcpy(grown.get(), m_data, m_size);
    m_collected = std::move(grown);
    m_data = m_collected.get();
    m_capacity = size;
}

void OutputBytes::makeRoom(std::size_t count)
{
    if (!m_printer) {
        // At least doubling keeps the copying in reserve() in proportion to what is appended: with
        // 100 of 100 bytes used, 10 more give 200 and 300 more give 400.
        reserve(m_size + count > 2 * m_capacity ? m_size + count : 2 * m_capacity);
        return;
    }
    if (count > m_printer->pieceSize() / 2)
        throw std::length_error("Room for " + std::to_string(count) + " bytes in a printed piece");
    // The last byte stays, as the first of the next piece.
    const char last = m_size > 0 ? m_data[m_size - 1] : 0;
    const bool keepsLast = m_size > 0;
    // The piece belongs to the printer from here on, so its last byte had to be read before.
    m_printer->print(m_size, keepsLast);
    m_data = m_printer->piece();
    m_data[0] = last;
    m_size = std::size_t(keepsLast);
    m_capacity = m_printer->pieceSize();
}

void OutputBytes::append(std::string_view bytes)
{
    // In pieces that a printed piece has room for.
    const std::size_t most = m_printer ? m_printer->pieceSize() / 2 : bytes.size();
    while (!bytes.empty()) {
        // pieceSize() is at least 2, so most is at least 1 and the loop always advances.
        const std::size_t n = std::min(bytes.size(), most);
        std::memcpy(room(n), bytes.data(), n);
        grew(n);
        bytes.remove_prefix(n);
    }
}

void OutputBytes::printTo(int fd, std::size_t pieceSize, OutputPrinter::Conversion conversion)
{
    if (m_printer)
        return;
    // Made first, so that the bytes held stay where a thread cannot be started.
    auto printer = conversion.turn ? std::make_unique<OutputPrinter>(fd, pieceSize, 3, std::move(conversion))
                                   : std::make_unique<OutputPrinter>(fd, pieceSize);
    // Keeps the mapping alive until append() has copied heldBytes out of it.
    const std::unique_ptr<char[], files::MemoryRelease> held = std::move(m_collected);
    const std::string_view heldBytes(m_data, m_size);
    m_printer = std::move(printer);
    m_data = m_printer->piece();
    m_size = 0;
    m_capacity = m_printer->pieceSize();
    append(heldBytes);
}

void OutputBytes::finishPrinting()
{
    if (!m_printer)
        return;
    // Taken out of the member first, so that this object is back to collecting even when finish()
    // throws.
    const std::unique_ptr<OutputPrinter> printer = std::move(m_printer);
    printer->print(m_size);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    printer->finish();
}

}
