#pragma once

#include "OutputPrinter.h"
#include "files/MemoryRelease.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace cli {

/// The bytes a command prints. They are collected in memory until the command has succeeded,
/// in memory mapped in huge pages, so that writing them faults a page in 2 MiB rather than in
/// 4 KiB: the longest text makes 28 MiB of UTF-8. Or, once printTo is called, they are printed
/// as they come, a piece at a time from a few pieces that a thread of their own prints in turn.
/// A writer may fill the room past the end before it counts it.
class OutputBytes {
public:
    OutputBytes();
    ~OutputBytes();
    OutputBytes(const OutputBytes&) = delete;
    OutputBytes& operator=(const OutputBytes&) = delete;

    /// The bytes held and not yet printed.
    std::string_view text() const { return { m_data, m_size }; }
    std::size_t size() const { return m_size; }
    void clear() { m_size = 0; }

    /// Makes room for at least size bytes in all; nothing while the bytes are printed as they come.
    void reserve(std::size_t size);
    /// Room for count more bytes past the end, which grew() then counts. While the bytes are
    /// printed as they come, count is at most half a piece.
    char* room(std::size_t count)
    {
        if (m_capacity - m_size < count) [[unlikely]]
            makeRoom(count);
        return m_data + m_size;
    }
    void grew(std::size_t count) { m_size += count; }
    void append(std::string_view bytes);
    /// Drops the last byte, which there must be. A piece is printed without its last byte, which
    /// goes on to start the next, so that there always is one where there was.
    void dropLast() { --m_size; }

    /// From now on the bytes go to fd in pieces of pieceSize bytes as they come, those held
    /// first; with a conversion, they are what the printer's threads turn into the bytes they
    /// print.
    void printTo(int fd, std::size_t pieceSize, OutputPrinter::Conversion conversion = {});
    /// Prints the bytes held, and waits until all are printed; then they are collected again.
    /// Throws where a write failed. Nothing where the bytes are collected.
    void finishPrinting();

private:
    void makeRoom(std::size_t count);

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    // Where the bytes are collected.
    std::unique_ptr<char[], files::MemoryRelease> m_collected;
    // Where they are printed as they come; m_data is then its piece.
    std::unique_ptr<OutputPrinter> m_printer;
};

}
