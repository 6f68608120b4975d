#pragma once

#include "files/MemoryRelease.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

/// Prints a command's output on a file descriptor from a thread of its own, a piece at a time,
/// while the command fills the next piece: a few pieces are filled in turn, so that the output
/// costs a few pieces of memory however long it is, and printing overlaps the work that makes it.
/// A write that fails is told by finish(); the pieces handed over after it are dropped unprinted,
/// so that the command never waits for a thread that no longer prints.
class OutputPrinter {
public:
    /// 512 KiB: few enough writes that a write's own cost is lost in the copying, and three
    /// pieces a small part of the longest text's 28 MiB held whole.
    static constexpr std::size_t defaultPieceSize = std::size_t(1) << 19;

    explicit OutputPrinter(int fd, std::size_t pieceSize = defaultPieceSize, std::size_t pieces = 3);
    /// Stops the thread once it has printed the piece it prints, if any; what is handed over and
    /// not yet printed is dropped.
    ~OutputPrinter();
    OutputPrinter(const OutputPrinter&) = delete;
    OutputPrinter& operator=(const OutputPrinter&) = delete;

    std::size_t pieceSize() const { return m_pieceSize; }
    /// A piece of pieceSize() bytes to fill, once the thread has printed what it held.
    char* piece();
    /// Hands over the piece that piece() gave last, to print its first size bytes.
    void print(std::size_t size);
    /// Waits until every piece handed over is printed; throws where a write failed.
    void finish();

private:
    struct Handed {
        char* bytes;
        std::size_t size;
    };

    void printPieces();

    const int m_fd;
    const std::size_t m_pieceSize;
    // The pieces one after another, in huge pages, so that they fault in once rather than a
    // few hundred times.
    std::unique_ptr<char[], files::MemoryRelease> m_pieces;
    char* m_filling = nullptr;
    // Between the two threads, under the mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char*> m_free;
    std::vector<Handed> m_handed; // in the order they are printed
    bool m_printing = false;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_thread;
};

}
