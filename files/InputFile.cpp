#include "InputFile.h"

#include "DiskInterface.h"
#include "FileKinds.h"
#include "FileMessages.h"
#include "MappedMemory.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

InputFile::InputFile(const std::string& path, Links links, Kinds kinds) : m_path(path)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come. A pipe
    // that the user names to be read is waited for, as cat waits for it.
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (kinds == Kinds::regularOnly ? O_NONBLOCK : 0)
        | (links == Links::refuse ? O_NOFOLLOW : 0);
    m_file = FileDescriptor(disk().openAt(AT_FDCWD, path.c_str(), flags, 0));
    if (!m_file.isOpen()) {
        const int errorNumber = errno;
        if (errorNumber == ELOOP && links == Links::refuse)
            throw base::Error(base::messages::cannotOpenFile(path, messages::symbolicLinkNotFollowed));
        // A socket cannot be opened at all; it is refused for what it is.
        struct stat status { };
        if (errorNumber == ENXIO && disk().statAt(AT_FDCWD, path.c_str(), &status, 0) == 0
            && S_ISSOCK(status.st_mode))
            throw base::Error(base::messages::cannotOpenFile(path, messages::socketNotRegular));
        throw base::Error(base::messages::cannotOpenFile(path, errorNumber));
    }
    takeKind(kinds);
}

InputFile InputFile::standardInput(const std::string& name)
{
    // A descriptor of its own, so that closing it leaves standard input open.
    InputFile input(name, FileDescriptor(disk().duplicate(STDIN_FILENO)));
    if (!input.m_file.isOpen())
        throw base::Error(base::messages::cannotOpenFile(name, errno));
    input.takeKind(Kinds::streamsToo, true);
    return input;
}

void InputFile::takeKind(Kinds kinds, bool socketsToo)
{
    struct stat status { };
    if (disk().statAt(m_file.get(), "", &status, AT_EMPTY_PATH) != 0)
        throw base::Error(base::messages::cannotOpenFile(m_path, errno));
    if (S_ISREG(status.st_mode)) {
        m_size = std::uint64_t(status.st_size);
        return;
    }
    // Pipes and character devices have no size to read a picture by; they are read once through.
    // Standard input may be a socket too, as some programs start others.
    const bool stream
        = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || (S_ISSOCK(status.st_mode) && socketsToo);
    if (kinds == Kinds::streamsToo && stream) {
        m_stream = true;
        // A pipe holds 64 KiB unless asked for more; a larger one lets the writer go on while
        // this process reads, with a sixteenth of the reads. Where the system refuses, the pipe
        // stays as it is.
        if (S_ISFIFO(status.st_mode))
            disk().growPipe(m_file.get(), 1 << 20);
        return;
    }
    throw base::Error(
        base::messages::cannotOpenFile(m_path, kindCause(status.st_mode, messages::symbolicLinkNotFollowed)));
}

namespace {

    // One read, tried again when a signal interrupts it; 0 at the end of the file.
    template<typename Read>
    std::size_t readOnce(const std::string& path, Read read)
    {
        for (;;) {
            const ssize_t got = read();
            if (got >= 0)
                return std::size_t(got);
            if (errno != EINTR)
                throw base::Error(base::messages::cannotOpenFile(path, errno));
        }
    }

    // The most that one call reads, well within what ssize_t holds.
    constexpr std::size_t longestRead = std::size_t(1) << 30;
    // What a stream's first reads take until its first bytes tell how many it needs: room for
    // any picture's headers.
    constexpr std::uint64_t firstPiece = 4096;

}

std::size_t InputFile::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = readOnce(m_path, [&] {
            return disk().pread(
                m_file.get(), bytes + done, std::min(size - done, longestRead), off_t(offset + done));
        });
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

StreamBytes InputFile::readAtMost(
    std::uint64_t limit, std::uint64_t sizeHint, const NeededBytes& needed) const
{
    // The buffer doubles into room that is never filled beforehand, so the cost grows with what
    // is read and not with the reads a pipe splits it into; it never grows past one byte more
    // than limit.
    StreamBytes result;
    std::uint64_t most = limit + 1;
    bool told = !needed;
    if (isStream()) {
        // A stream's bytes go into one reservation as large as the most it may hold, so that the
        // buffer never moves as it grows, and past its first huge page it lies in huge pages: a
        // picture of hundreds of megabytes from a pipe is not faulted in 4 KiB at a time, which
        // costs more than the pipe itself. The first huge page stays in small pages, for the short
        // texts that most streams are.
        if (std::uint8_t* start = mapMemory(std::size_t(most), hugePageSize, Commitment::reservedOnly)) {
            result.m_data
                = std::unique_ptr<std::uint8_t[], MemoryRelease>(start, MemoryRelease(std::size_t(most)));
            result.m_capacity = std::size_t(most);
        }
    }
    std::size_t capacity = std::size_t(std::clamp<std::uint64_t>(sizeHint + 1, 1 << 16, most));
    while (result.m_size < most) {
        if (result.m_size == result.m_capacity) {
            if (result.m_capacity > 0)
                capacity = std::size_t(std::min<std::uint64_t>(std::uint64_t(result.m_capacity) * 2, most));
            auto* grown = static_cast<std::uint8_t*>(std::realloc(result.m_data.get(), capacity));
            if (!grown)
                throw std::bad_alloc();
            result.m_data.release();
            result.m_data.reset(grown);
            result.m_capacity = capacity;
        }
        // Until the first bytes have told how many the input needs, it is read in small pieces,
        // so that little is read past its end.
        const std::uint64_t room = told || result.m_size >= firstPiece ? most : firstPiece;
        const std::size_t got = readOnce(m_path, [&] {
            return disk().read(m_file.get(), result.m_data.get() + result.m_size,
                std::size_t(std::min<std::uint64_t>(
                    std::min(result.m_capacity - result.m_size, longestRead), room - result.m_size)));
        });
        if (got == 0)
            break;
        result.m_size += got;
        if (!told) {
            if (const std::optional<std::uint64_t> need = needed(result.bytes())) {
                told = true;
                // What lies past the bytes the input needs is left unread, or dropped.
                most = std::min(*need, most);
                result.m_size = std::size_t(std::min<std::uint64_t>(result.m_size, most));
            }
        }
    }
    return result;
}

}
