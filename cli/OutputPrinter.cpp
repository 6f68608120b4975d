#include "OutputPrinter.h"

#include "CliMessages.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "files/MappedMemory.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace cli {

namespace {

    // Writes all the bytes, or returns why it could not.
    int writeAll(int fd, const char* bytes, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            // A write that takes nothing of a non-empty buffer would take nothing again.
            if (written == 0)
                return EIO;
            bytes += written;
            size -= std::size_t(written);
        }
        return 0;
    }

}

OutputPrinter::OutputPrinter(int fd, std::size_t pieceSize, std::size_t pieces)
    : m_fd(fd)
    , m_pieceSize(std::max<std::size_t>(pieceSize, 2))
{
    const std::size_t count = std::max<std::size_t>(pieces, 2);
    const std::size_t size = count * m_pieceSize;
    m_pieces = std::unique_ptr<char[], files::MemoryRelease>(
        reinterpret_cast<char*>(files::mapMemory(size, 0, files::Commitment::reservedOnly)),
        files::MemoryRelease(size));
    if (!m_pieces)
        throw base::Error(base::messages::systemError(ENOMEM));
    for (std::size_t i = 0; i < count; ++i)
        m_free.push_back(m_pieces.get() + i * m_pieceSize);
    m_handed.reserve(count);
    m_thread = std::thread([this] { printPieces(); });
}

OutputPrinter::~OutputPrinter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

char* OutputPrinter::piece()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_filling = m_free.back();
    m_free.pop_back();
    return m_filling;
}

void OutputPrinter::print(std::size_t size)
{
    {
        const std::lock_guard lock(m_mutex);
        m_handed.push_back({ m_filling, std::min(size, m_pieceSize) });
        m_filling = nullptr;
    }
    m_changed.notify_all();
}

void OutputPrinter::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_handed.empty() && !m_printing; });
    if (m_error != 0)
        throw base::Error(messages::cannotWriteStandardOutput(m_error));
}

void OutputPrinter::printPieces()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_handed.empty(); });
        if (m_stopping)
            return;
        const Handed piece = m_handed.front();
        m_handed.erase(m_handed.begin());
        m_printing = true;
        const bool failed = m_error != 0;
        lock.unlock();
        const int error = failed ? 0 : writeAll(m_fd, piece.bytes, piece.size);
        lock.lock();
        if (error != 0)
            m_error = error;
        m_printing = false;
        m_free.push_back(piece.bytes);
        m_changed.notify_all();
    }
}

}
