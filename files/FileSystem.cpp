#include "FileSystem.h"

#include "DiskInterface.h"
#include "FileDescriptor.h"
#include "FileMessages.h"
#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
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

    std::string baseName(const std::string& path) { return path.substr(folderOf(path).size()); }

    std::string folderToOpen(const std::string& path)
    {
        const std::string folder = folderOf(path);
        return folder.empty() ? "." : folder;
    }

    bool sameFile(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    // File systems without renameat2's flags, or without O_TMPFILE, answer with one of these.
    bool meansUnsupported(int errorNumber)
    {
        return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
    }

    // A save's temporary file is ".<name>.talvika-save.<16 hex digits>" in the folder of the file
    // it becomes: a name that carries the program's name and a random part, which no person
    // would pick. Only files with such a name are ever removed as abandoned.
    constexpr std::string_view temporaryMark = ".talvika-save.";
    constexpr std::size_t randomDigits = 16;

    std::string temporaryPrefix(const std::string& name) { return "." + name + std::string(temporaryMark); }

    std::string temporaryName(const std::string& name)
    {
        static std::mt19937_64 generator { std::random_device {}() };
        char digits[randomDigits + 1];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(generator()));
        return temporaryPrefix(name) + digits;
    }

    bool isTemporaryOf(std::string_view entry, const std::string& name)
    {
        const std::string prefix = temporaryPrefix(name);
        if (!entry.starts_with(prefix) || entry.size() != prefix.size() + randomDigits)
            return false;
        return std::all_of(entry.begin() + std::ptrdiff_t(prefix.size()), entry.end(),
            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }

    // A save killed between naming its temporary file and giving it the real name leaves the
    // temporary behind. Every save holds a lock on its temporary file until it ends, and the
    // system drops the locks of a process that dies, so a file that carries our temporary name
    // and can be locked belongs to no running save. A file is removed only with both marks.
    void removeAbandonedTemporaries(int folder, const std::string& name)
    {
        const int listingFd = disk().openAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
        if (!listing) {
            if (listingFd >= 0)
                ::close(listingFd);
            return;
        }
        while (const dirent* entry = ::readdir(listing)) {
            if (!isTemporaryOf(entry->d_name, name))
                continue;
            const FileDescriptor fd(disk().openAt(
                folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
            struct stat opened { };
            if (!fd.isOpen() || disk().statAt(fd.get(), "", &opened, AT_EMPTY_PATH) != 0
                || !S_ISREG(opened.st_mode) || disk().flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            struct stat named { };
            if (disk().statAt(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
                && sameFile(named, opened))
                disk().unlinkAt(folder, entry->d_name, 0);
        }
        ::closedir(listing);
    }

    // Why a save leaves alone what stands under its name.
    std::string refusalCause(const struct stat& status)
    {
        if (S_ISLNK(status.st_mode))
            return messages::symbolicLinkNotSaved;
        if (S_ISDIR(status.st_mode))
            return systemCause(EISDIR);
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            return messages::deviceNotRegular;
        if (S_ISFIFO(status.st_mode))
            return messages::pipeNotRegular;
        if (S_ISSOCK(status.st_mode))
            return messages::socketNotRegular;
        return messages::notRegular;
    }

    [[noreturn]] void cannotCreate(const std::string& path, int errorNumber)
    {
        throw Error(messages::cannotCreateFile(path, errorNumber));
    }

    // What stands under the name that a save is about to give its file.
    struct Standing {
        bool exists = false;
        struct stat status { };
        FileDescriptor file; // the existing file, open for writing
    };

    // Looks without following a link. Nothing and a regular file pass; a regular file only when
    // the process could write to it in place, which opening it for writing proves.
    Standing lookAt(int folder, const std::string& name, const std::string& path)
    {
        Standing standing;
        struct stat status { };
        if (disk().statAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return standing;
            cannotCreate(path, errno);
        }
        if (!S_ISREG(status.st_mode))
            throw Error(messages::cannotCreateFile(path, refusalCause(status)));
        standing.file = FileDescriptor(disk().openAt(
            folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (!standing.file.isOpen())
            cannotCreate(path, errno);
        if (disk().statAt(standing.file.get(), "", &standing.status, AT_EMPTY_PATH) != 0)
            cannotCreate(path, errno);
        if (!S_ISREG(standing.status.st_mode))
            throw Error(messages::cannotCreateFile(path, refusalCause(standing.status)));
        standing.exists = true;
        return standing;
    }

    // The new file while it is written: unnamed (O_TMPFILE) or under a temporary name. Whatever
    // still carries the temporary name when the object goes is removed.
    class Temporary {
    public:
        explicit Temporary(int folder) : m_folder(folder) { }
        ~Temporary() { removeName(); }
        Temporary(const Temporary&) = delete;
        Temporary& operator=(const Temporary&) = delete;

        int fd() const { return m_fd.get(); }
        bool isOpen() const { return m_fd.isOpen(); }
        const std::string& name() const { return m_name; }

        // An unnamed file where the file system has them, so that a save killed before its file
        // is complete leaves nothing behind.
        bool createUnnamed(mode_t mode)
        {
            m_fd = FileDescriptor(disk().openAt(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            return m_fd.isOpen();
        }

        bool createNamed(const std::string& target, mode_t mode)
        {
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string candidate = temporaryName(target);
                m_fd = FileDescriptor(disk().openAt(
                    m_folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
                if (m_fd.isOpen()) {
                    m_name = std::move(candidate);
                    return true;
                }
                if (errno != EEXIST)
                    return false;
            }
            return false;
        }

        // Gives the unnamed file a temporary name: through /proc/self/fd, or where there is no
        // /proc through AT_EMPTY_PATH, which only a process with CAP_DAC_READ_SEARCH may use.
        bool giveName(const std::string& target)
        {
            const std::string procPath = "/proc/self/fd/" + std::to_string(m_fd.get());
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string candidate = temporaryName(target);
                int linked = disk().linkAt(
                    AT_FDCWD, procPath.c_str(), m_folder, candidate.c_str(), AT_SYMLINK_FOLLOW);
                if (linked != 0 && errno == ENOENT)
                    linked = disk().linkAt(m_fd.get(), "", m_folder, candidate.c_str(), AT_EMPTY_PATH);
                if (linked == 0) {
                    m_name = std::move(candidate);
                    return true;
                }
                if (errno != EEXIST)
                    return false;
            }
            return false;
        }

        // The temporary name now belongs to the real name, or to the file it replaced.
        void forgetName() { m_name.clear(); }
        void removeName()
        {
            if (!m_name.empty())
                disk().unlinkAt(m_folder, m_name.c_str(), 0);
            m_name.clear();
        }

    private:
        int m_folder;
        FileDescriptor m_fd;
        std::string m_name;
    };

    bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = disk().write(fd, data, std::min<std::size_t>(size, 1 << 30));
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

    // The new file takes the old one's place with its permission bits, owner and group, as far as
    // this process may set them: only root may give a file away, and others may give it only one
    // of their own groups. The owner is set first, because a change of owner clears set-ID bits.
    void keepAttributes(int fd, const struct stat& old, const std::string& path)
    {
        if (disk().fchown(fd, old.st_uid, old.st_gid) != 0)
            disk().fchown(fd, uid_t(-1), old.st_gid);
        if (disk().fchmod(fd, old.st_mode & 07777) != 0)
            cannotCreate(path, errno);
    }

    // Gives the finished file its name. What stood there was looked at just before, but a rename
    // cannot ask the file it replaces, so the look and the rename are two steps. An atomic
    // exchange of the two names closes that gap: the old file comes out under the temporary name,
    // and when it is not the file that was looked at, the names go back and the save is refused.
    // Where nothing stood, a rename that never replaces fails if something has appeared since.
    // What remains: on a file system without renameat2's flags, a plain rename follows a second
    // look, and a file put under the name in the microseconds between the two is replaced.
    void placeUnderName(int folder, Temporary& temporary, const std::string& name, const std::string& path,
        const Standing& standing)
    {
        const char* from = temporary.name().c_str();
        if (!standing.exists) {
            if (disk().renameAt2(folder, from, folder, name.c_str(), RENAME_NOREPLACE) == 0) {
                temporary.forgetName();
                return;
            }
            if (!meansUnsupported(errno))
                cannotCreate(path, errno);
            // A hard link fails when the name exists, so it never replaces either.
            if (disk().linkAt(folder, from, folder, name.c_str(), 0) != 0)
                cannotCreate(path, errno);
            temporary.removeName();
            return;
        }
        if (disk().renameAt2(folder, from, folder, name.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat outgoing { };
            if (disk().statAt(folder, from, &outgoing, AT_SYMLINK_NOFOLLOW) == 0
                && sameFile(outgoing, standing.status)) {
                temporary.removeName();
                return;
            }
            disk().renameAt2(folder, from, folder, name.c_str(), RENAME_EXCHANGE);
            throw Error(messages::cannotCreateFile(path, refusalCause(outgoing)));
        }
        if (!meansUnsupported(errno))
            cannotCreate(path, errno);
        struct stat now { };
        if (disk().statAt(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            cannotCreate(path, errno);
        if (!sameFile(now, standing.status))
            throw Error(messages::cannotCreateFile(path, refusalCause(now)));
        if (disk().renameAt2(folder, from, folder, name.c_str(), 0) != 0)
            cannotCreate(path, errno);
        temporary.forgetName();
    }

    // One attempt at a save. Returns false, having changed nothing, when an unnamed file could
    // not be given a name because there is no /proc; the caller then saves with a named one.
    bool saveOnce(int folder, const std::string& name, const std::string& path,
        std::span<const std::span<const std::uint8_t>> parts, bool unnamed)
    {
        const Standing standing = lookAt(folder, name, path);
        // A file that replaces another is private until it has the other's permission bits.
        const mode_t mode = standing.exists ? 0600 : 0666;
        Temporary temporary(folder);
        bool created = unnamed && temporary.createUnnamed(mode);
        if (!created && (!unnamed || meansUnsupported(errno) || errno == EISDIR))
            created = temporary.createNamed(name, mode);
        if (!created)
            cannotCreate(path, errno);
        // Held until the descriptor closes; see removeAbandonedTemporaries.
        disk().flock(temporary.fd(), LOCK_EX | LOCK_NB);
        if (standing.exists)
            keepAttributes(temporary.fd(), standing.status, path);

        for (auto part : parts) {
            if (!writeAll(temporary.fd(), part.data(), part.size()))
                cannotCreate(path, errno);
        }
        if (disk().fsync(temporary.fd()) != 0)
            cannotCreate(path, errno);
        if (temporary.name().empty() && !temporary.giveName(name)) {
            if (errno == ENOENT || errno == EPERM)
                return false;
            cannotCreate(path, errno);
        }
        placeUnderName(folder, temporary, name, path, standing);
        if (disk().fsync(folder) != 0)
            cannotCreate(path, errno);
        return true;
    }

}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string programFolder()
{
    std::array<char, PATH_MAX + 1> buffer {};
    const ssize_t length = disk().readLink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || std::size_t(length) >= buffer.size())
        throw Error(messages::programFolderUnknown(length < 0 ? errno : ENAMETOOLONG));
    return folderOf(std::string(buffer.data(), std::size_t(length)));
}

bool renameNoReplace(const std::string& from, const std::string& to) noexcept
{
    if (disk().renameAt2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (!meansUnsupported(errno))
        return false;
    // The file system cannot rename without replacing: a hard link fails when the new name
    // exists, so it never replaces either.
    if (disk().linkAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        return false;
    disk().unlinkAt(AT_FDCWD, from.c_str(), 0);
    return true;
}

bool nameExists(const std::string& path)
{
    struct stat status { };
    return disk().statAt(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool meansNotWritable(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
}

void syncFolderOf(const std::string& path)
{
    const FileDescriptor folder(
        disk().openAt(AT_FDCWD, folderToOpen(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!folder.isOpen() || disk().fsync(folder.get()) != 0)
        cannotCreate(path, errno);
}

void writeFileDurably(const std::string& path, std::span<const std::span<const std::uint8_t>> parts)
{
    const std::string name = baseName(path);
    if (name.empty() || name == "." || name == "..")
        cannotCreate(path, EISDIR);
    const FileDescriptor folder(
        disk().openAt(AT_FDCWD, folderToOpen(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!folder.isOpen())
        cannotCreate(path, errno);
    removeAbandonedTemporaries(folder.get(), name);
    if (!saveOnce(folder.get(), name, path, parts, true))
        saveOnce(folder.get(), name, path, parts, false);
}

InputFile::InputFile(const std::string& path, Links links) : m_path(path)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come.
    const int flags
        = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    m_fd = disk().openAt(AT_FDCWD, path.c_str(), flags, 0);
    if (m_fd < 0 && errno == ELOOP && links == Links::refuse)
        throw Error(messages::cannotOpenFile(path, messages::symbolicLinkNotFollowed));
    if (m_fd < 0)
        throw Error(messages::cannotOpenFile(path, errno));
    struct stat status { };
    int errorNumber = 0;
    if (disk().statAt(m_fd, "", &status, AT_EMPTY_PATH) != 0)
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
        const ssize_t got = disk().pread(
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
