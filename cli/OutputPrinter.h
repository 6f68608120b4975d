#pragma once

#include "files/MemoryRelease.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace cli {

/// Prints a command's output on a file descriptor from threads of its own, a piece at a time,
/// while the command fills the next piece: a few pieces are filled in turn, so that the output
/// costs a few pieces of memory however long it is, and printing overlaps the work that makes it.
/// A write that fails is told by finish(); the pieces handed over after it are dropped unprinted,
/// so that the command never waits for a thread that no longer prints.
class OutputPrinter {
public:
    /// 512 KiB: few enough writes that a write's own cost is lost in the copying, and three
    /// pieces a small part of the longest text's 28 MiB held whole.
    static constexpr std::size_t defaultPieceSize = std::size_t(1) << 19;

    /// What the threads make of each piece before they print it: its bytes turned into the bytes
    /// to print at out, at most `most` of them for a piece of pieceSize bytes, their number
    /// returned; next is the first byte of the next piece, where the piece was handed over with
    /// it, else nullptr. A few threads turn pieces at once, and print them in the order they were
    /// handed over.
    struct Conversion {
        std::function<std::size_t(std::span<const char> piece, const char* next, char* out)> turn;
        std::size_t most = 0;
        std::size_t threads = 2;
    };

    /// The pieces printed as they are, by one thread.
    explicit OutputPrinter(int fd, std::size_t pieceSize = defaultPieceSize, std::size_t pieces = 3);
    /// The pieces turned by conversion first.
    OutputPrinter(int fd, std::size_t pieceSize, std::size_t pieces, Conversion conversion);
    /// Stops the threads once they have printed what they print; what is handed over and not
    /// yet printed is dropped.
    ~OutputPrinter();
    OutputPrinter(const OutputPrinter&) = delete;
    OutputPrinter& operator=(const OutputPrinter&) = delete;

    std::size_t pieceSize() const { return m_pieceSize; }
    /// A piece of pieceSize() bytes to fill, once a thread has done with what it held.
    char* piece();
    /// Hands over the piece that piece() gave last, to print its first size bytes; where followed,
    /// the last of them is the next piece's first, which only a conversion looks at.
    void print(std::size_t size, bool followed = false);
    /// Waits until every piece handed over is printed; throws where a write failed.
    void finish();

private:
    struct Handed {
        char* bytes;
        std::size_t size;
        bool followed;
        std::size_t turn; // in the order of handing over, from 0
    };

    void printPieces(char* converted);
    void stopThreads();

    const int m_fd;
    const std::size_t m_pieceSize;
    const Conversion m_conversion;
    // The pieces one after another, then each thread's converted piece, in huge pages, so that
    // they fault in once rather than a few hundred times.
    std::unique_ptr<char[], files::MemoryRelease> m_memory;
    char* m_filling = nullptr;
    // Between the threads, under the mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char*> m_free;
    std::vector<Handed> m_handed; // in the order they are printed
    std::size_t m_handedCount = 0;
    std::size_t m_printedCount = 0;
    std::size_t m_busy = 0; // threads with a piece taken and not yet printed
    bool m_stopping = false;
    int m_error = 0;
    std::vector<std::thread> m_threads;
};

}
