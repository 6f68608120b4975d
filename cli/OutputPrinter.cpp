/*
 * Moves pieces of memory round a cycle between one caller that fills them and the threads that
 * print them: piece() takes from m_free, print() queues in m_handed, and printPieces() gives them
 * back. One mutex guards the queues and counters, and one condition variable serves every wait.
 * Turn numbers keep the writes in order although conversions overlap. The caller alternates
 * piece() and print(), then calls finish() to learn of a failed write.
 */
#include "OutputPrinter.h"

#include "CliMessages.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "files/DiskInterface.h"
#include "files/MappedMemory.h"

#include <algorithm>
#include <cerrno>

namespace cli {

OutputPrinter::OutputPrinter(int fd, std::size_t pieceSize, std::size_t pieces)
    : OutputPrinter(fd, pieceSize, pieces, Conversion { {}, 0, 1 })
{
}

OutputPrinter::OutputPrinter(int fd, std::size_t pieceSize, std::size_t pieces, Conversion conversion)
    : m_fd(fd)
    , m_pieceSize(std::max<std::size_t>(pieceSize, 2))
    , m_conversion(std::move(conversion))
{
    const std::size_t count = std::max<std::size_t>(pieces, 2);
    const std::size_t threads = m_conversion.turn ? std::max<std::size_t>(m_conversion.threads, 1) : 1;
    const std::size_t converted = m_conversion.turn ? m_conversion.most : 0;
    // With 3 pieces of 512 KiB, 2 threads and a most of 1 MiB, this is 3.5 MiB, and the second
    // thread's output starts at 2.5 MiB.
    const std::size_t size = count * m_pieceSize + threads * converted;
    m_memory = std::unique_ptr<char[], files::MemoryRelease>(
        reinterpret_cast<char*>(files::mapMemory(size, 0, files::Commitment::reservedOnly)),
        files::MemoryRelease(size));
    if (!m_memory)
        throw base::Error(base::messages::systemError(ENOMEM));
    for (std::size_t i = 0; i < count; ++i)
        m_free.push_back(m_memory.get() + i * m_pieceSize);
    m_handed.reserve(count);
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            char* const out = m_memory.get() + count * m_pieceSize + i * converted;
            m_threads.emplace_back([this, out] { printPieces(out); });
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a thread not
        // yet joined would end the program.
        stopThreads();
        throw;
    }
}

OutputPrinter::~OutputPrinter() { stopThreads(); }

void OutputPrinter::stopThreads()
{
    {
        // Set under the mutex, so that a thread about to sleep cannot miss the notification.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

// Blocks while no piece is free. print() has to come between two calls, as m_filling remembers
// only one piece.
char* OutputPrinter::piece()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_filling = m_free.back();
    m_free.pop_back();
    return m_filling;
}

void OutputPrinter::print(std::size_t size, bool followed)
{
    size = std::min(size, m_pieceSize);
    {
        const std::lock_guard lock(m_mutex);
        // An empty piece has no last byte to hold back; followed with size 0 would make the
        // subtraction in printPieces() wrap.
        m_handed.push_back({ m_filling, size, followed && size > 0, m_handedCount++ });
        m_filling = nullptr;
    }
    m_changed.notify_all();
}

void OutputPrinter::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_handed.empty() && m_busy == 0; });
    if (m_error != 0)
        throw base::Error(messages::cannotWriteStandardOutput(m_error));
}

// Takes the next piece handed over, turns it where there is a conversion, while other threads
// may turn theirs, and prints it once the pieces before it are printed.
void OutputPrinter::printPieces(char* converted)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_handed.empty(); });
        if (m_stopping)
            return;
        const Handed piece = m_handed.front();
        m_handed.erase(m_handed.begin());
        // Raised under the lock that shortens the queue, so that finish() cannot take a piece in
        // hand for a printed one.
        ++m_busy;
        const char* bytes = piece.bytes;
        // A followed piece of 5 bytes prints 4, and next points at the fifth.
        const std::size_t own = piece.size - std::size_t(piece.followed);
        std::size_t size = own;
        if (m_conversion.turn) {
            const bool failed = m_error != 0;
            lock.unlock();
            const char* next = piece.followed ? piece.bytes + own : nullptr;
            size = failed ? 0 : m_conversion.turn(std::span<const char>(piece.bytes, own), next, converted);
            bytes = converted;
            lock.lock();
            // The piece is free for the command again once it is turned.
            m_free.push_back(piece.bytes);
            m_changed.notify_all();
        }
        // If pieces 0 and 1 are turned at once, the thread with piece 1 waits here until
        // m_printedCount is 1.
        m_changed.wait(lock, [&] { return m_stopping || m_printedCount == piece.turn; });
        if (m_stopping)
            return;
        const bool failed = m_error != 0;
        lock.unlock();
        // After a failure this yields 0, so m_error keeps the first errno. The write runs
        // unlocked, so the caller can go on filling pieces.
        const int error = failed || files::writeAll(m_fd, bytes, size) ? 0 : errno;
        lock.lock();
        if (error != 0)
            m_error = error;
        // Counted even when dropped or failed, or the threads with later turns would wait for
        // ever.
        ++m_printedCount;
        --m_busy;
        if (!m_conversion.turn)
            m_free.push_back(piece.bytes);
        m_changed.notify_all();
    }
}

}
