#include "FileSystem.h"

#include "Error.h"

#include <array>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    int systemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
    ssize_t systemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
    ssize_t systemPread(int fd, void* data, std::size_t size, off_t offset)
    {
        return ::pread(fd, data, size, offset);
    }
    int systemFsync(int fd) { return ::fsync(fd); }
    int systemLinkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
    {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    }
    int systemRename(const char* from, const char* to) { return ::rename(from, to); }

    class FileDescriptor {
    public:
        explicit FileDescriptor(int fd = -1) : m_fd(fd) { }
        ~FileDescriptor()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        FileDescriptor(const FileDescriptor&) = delete;
        FileDescriptor& operator=(const FileDescriptor&) = delete;
        int get() const { return m_fd; }

    private:
        int m_fd;
    };

    mode_t creationMode()
    {
        static const mode_t mode = [] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mode_t(0666 & ~mask);
        }();
        return mode;
    }

    // A save's temporary file is ".<name>.<random number>.tmp" in the folder of the file it
    // becomes.
    constexpr std::string_view temporarySuffix = ".tmp";

    std::string temporaryPrefix(const std::string& path)
    {
        std::string prefix = ".";
        prefix += std::string_view(path).substr(folderOf(path).size());
        prefix += '.';
        return prefix;
    }

    std::string temporaryName(const std::string& path)
    {
        static std::mt19937_64 generator { std::random_device {}() };
        return folderOf(path) + temporaryPrefix(path) + std::to_string(generator())
            + std::string(temporarySuffix);
    }

    // A save that is killed after its file got a temporary name and before that file took the
    // real name leaves the temporary file behind. Every save holds a lock on its file until it
    // ends, and the system drops the locks of a process that dies, so a temporary file that can
    // be locked belongs to no running save and is removed.
    void removeAbandonedTemporaries(const std::string& path)
    {
        const std::string folder = folderOf(path).empty() ? "./" : folderOf(path);
        const std::string prefix = temporaryPrefix(path);
        DIR* listing = ::opendir(folder.c_str());
        if (!listing)
            return;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (!name.starts_with(prefix) || !name.ends_with(temporarySuffix))
                continue;
            const std::string temporary = folder + std::string(name);
            FileDescriptor fd(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                ::unlink(temporary.c_str());
        }
        ::closedir(listing);
    }

    // A new file in the folder that has no name yet, so that a crash before it is complete
    // leaves nothing behind; where the file system has no unnamed files, a named temporary one.
    // Returns the descriptor and, for a named file, its name.
    int createTemporary(const std::string& path, std::string& namedTemporary)
    {
        const std::string folder = folderOf(path).empty() ? "./" : folderOf(path);
        int fd = systemCalls().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode());
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            namedTemporary = temporaryName(path);
            fd = systemCalls().open(
                namedTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode());
            if (fd >= 0 || errno != EEXIST)
                break;
        }
        if (fd < 0)
            namedTemporary.clear();
        return fd;
    }

    bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = systemCalls().write(fd, data, std::min<std::size_t>(size, 1 << 30));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                if (written == 0)
                    errno = EIO;
                return false;
            }
            data += written;
            size -= std::size_t(written);
        }
        return true;
    }

    void syncFolder(const std::string& path)
    {
        std::string folder = folderOf(path);
        FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() >= 0)
            systemCalls().fsync(fd.get());
    }

}

SystemCalls& systemCalls()
{
    static SystemCalls calls { systemOpen, systemWrite, systemPread, systemFsync, systemLinkat,
        systemRename };
    return calls;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string programFolder()
{
    std::array<char, PATH_MAX + 1> buffer {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (length <= 0)
        return "./";
    return folderOf(std::string(buffer.data(), std::size_t(length)));
}

bool renameNoReplace(const std::string& from, const std::string& to) noexcept
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // The file system cannot rename without replacing: a hard link fails when the new name
    // exists, so it never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

void writeFileDurably(const std::string& path, std::span<const std::span<const std::uint8_t>> parts)
{
    removeAbandonedTemporaries(path);
    std::string namedTemporary;
    FileDescriptor fd(createTemporary(path, namedTemporary));
    if (fd.get() < 0)
        throw Error(messages::cannotCreateFile(path, errno));
    // Held until the descriptor closes; see removeAbandonedTemporaries.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);

    auto fail = [&](int errorNumber) {
        if (!namedTemporary.empty())
            ::unlink(namedTemporary.c_str());
        throw Error(messages::cannotCreateFile(path, errorNumber));
    };

    for (auto part : parts) {
        if (!writeAll(fd.get(), part.data(), part.size()))
            fail(errno);
    }
    if (systemCalls().fsync(fd.get()) != 0)
        fail(errno);

    if (namedTemporary.empty()) {
        // Give the unnamed file a temporary name, then move it onto the real one: linking
        // cannot replace a file, a rename can and does so atomically.
        const std::string procPath = "/proc/self/fd/" + std::to_string(fd.get());
        for (int attempt = 0; attempt < 100 && namedTemporary.empty(); ++attempt) {
            std::string name = temporaryName(path);
            if (systemCalls().linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW)
                == 0)
                namedTemporary = std::move(name);
            else if (errno != EEXIST)
                fail(errno);
        }
        if (namedTemporary.empty())
            fail(EEXIST);
    }
    if (systemCalls().rename(namedTemporary.c_str(), path.c_str()) != 0)
        fail(errno);
    syncFolder(path);
}

InputFile::InputFile(const std::string& path) : m_path(path)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come.
    m_fd = systemCalls().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (m_fd < 0)
        throw Error(messages::cannotOpenFile(path, errno));
    struct stat status { };
    int errorNumber = 0;
    if (::fstat(m_fd, &status) != 0)
        errorNumber = errno;
    else if (S_ISDIR(status.st_mode))
        errorNumber = EISDIR;
    else if (!S_ISREG(status.st_mode))
        // Pipes, sockets and devices have no size to read a picture by.
        errorNumber = EINVAL;
    if (errorNumber != 0) {
        ::close(m_fd);
        throw Error(messages::cannotOpenFile(path, errorNumber));
    }
    m_size = std::uint64_t(status.st_size);
}

InputFile::~InputFile() { ::close(m_fd); }

std::size_t InputFile::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = systemCalls().pread(
            m_fd, bytes + done, std::min<std::size_t>(size - done, 1 << 30), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error(messages::cannotOpenFile(m_path, errno));
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

}
