#include "FileSystem.h"

#include "DiskInterface.h"
#include "FileDescriptor.h"
#include "FileMessages.h"
#include "MappedMemory.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <stdio.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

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
    // it becomes: a name that carries the program's name, which no person would pick. The digits
    // are a hash of the whole name and the slot, so every save to one name uses the same few
    // temporary names. Saves in one folder take turns under its lock, so slot 0 is free whenever a
    // save starts, unless a killed save left it: the next save then finds it by name instead of
    // reading the folder, whose size would make every save slow. Where the lock cannot be held
    // (a folder that cannot be opened, a file system without locks) two saves may run at once, and
    // the second takes the next free slot.
    constexpr std::string_view temporaryMark = ".talvika-save.";
    constexpr int temporarySlots = 4;
    // 255 bytes less the dot in front, the mark and the 16 digits.
    constexpr std::size_t longestRepeatedName = 255 - 1 - temporaryMark.size() - 16;

    // How many names with random digits a save tries where every slot is taken.
    constexpr int unpredictableTries = 4;

    // FNV-1a, which is enough to tell names apart; the names are not secret.
    std::uint64_t nameHash(std::string_view name, int slot)
    {
        std::uint64_t hash = 0xcbf29ce484222325;
        auto mix = [&](unsigned char byte) {
            hash ^= byte;
            hash *= 0x100000001b3;
        };
        for (const char c : name)
            mix(static_cast<unsigned char>(c));
        mix(static_cast<unsigned char>(slot));
        return hash;
    }

    // ".NAME.talvika-save." and number's 16 hex digits.
    std::string temporaryNameWith(const std::string& name, std::uint64_t number)
    {
        std::size_t repeated = std::min(name.size(), longestRepeatedName);
        // A cut name ends on a whole UTF-8 character, so that a listing shows it whole.
        while (repeated < name.size() && repeated > 0
            && (static_cast<unsigned char>(name[repeated]) & 0xC0) == 0x80)
            --repeated;
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
        std::string temporary;
        temporary.reserve(1 + repeated + temporaryMark.size() + 16);
        temporary += '.';
        temporary.append(name, 0, repeated);
        temporary += temporaryMark;
        temporary += digits;
        return temporary;
    }

    std::string unpredictableNameOf(const std::string& name)
    {
        std::random_device random;
        return temporaryNameWith(name, std::uint64_t(random()) << 32 | random());
    }

    // A save killed between naming its temporary file and giving it the real name leaves the
    // temporary behind. Every save holds a lock on its temporary file until it ends, and the
    // system drops the locks of a process that dies, so a regular file under a temporary name of
    // ours that can be locked belongs to no running save. Only such a file is removed. One gap
    // remains where saves cannot take turns: a temporary made by name is locked just after it is
    // created, and a second save in that moment takes it for abandoned. The first save then fails
    // with the cause; no text is lost.
    void removeAbandonedTemporaries(int folder, const std::string& name)
    {
        for (int slot = 0; slot < temporarySlots; ++slot) {
            const std::string temporary = temporaryNameOf(name, slot);
            const FileDescriptor fd(disk().openAt(
                folder, temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
            struct stat opened { };
            if (!fd.isOpen() || disk().statAt(fd.get(), "", &opened, AT_EMPTY_PATH) != 0
                || !S_ISREG(opened.st_mode) || disk().flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            struct stat named { };
            if (disk().statAt(folder, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                && sameFile(named, opened))
                disk().unlinkAt(folder, temporary.c_str(), 0);
        }
    }

    // Why a file of this kind is not what a save replaces or a load reads.
    std::string kindCause(mode_t mode, const char* linkCause)
    {
        if (S_ISLNK(mode))
            return linkCause;
        if (S_ISDIR(mode))
            return base::systemCause(EISDIR);
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return messages::deviceNotRegular;
        if (S_ISFIFO(mode))
            return messages::pipeNotRegular;
        if (S_ISSOCK(mode))
            return messages::socketNotRegular;
        return messages::notRegular;
    }

    // Why a save leaves alone what stands under its name.
    std::string refusalCause(const struct stat& status)
    {
        return kindCause(status.st_mode, messages::symbolicLinkNotSaved);
    }

    [[noreturn]] void cannotCreate(const std::string& path, int errorNumber)
    {
        throw base::Error(base::messages::cannotCreateFile(path, errorNumber));
    }

    // What stands under the name that a save is about to give its file.
    struct Standing {
        bool exists = false;
        struct stat status { };
        // The existing file, open for writing. It stays open to the end of the save: its
        // attributes are read through it, and while it is open its inode cannot be reused, so the
        // check after the exchange of names cannot mistake a new file for it.
        FileDescriptor file;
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
            throw base::Error(base::messages::cannotCreateFile(path, refusalCause(status)));
        standing.file = FileDescriptor(disk().openAt(
            folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (!standing.file.isOpen())
            cannotCreate(path, errno);
        if (disk().statAt(standing.file.get(), "", &standing.status, AT_EMPTY_PATH) != 0)
            cannotCreate(path, errno);
        if (!S_ISREG(standing.status.st_mode))
            throw base::Error(base::messages::cannotCreateFile(path, refusalCause(standing.status)));
        standing.exists = true;
        return standing;
    }

    // The permission bits, owner, group and access control list that the new file takes.
    struct Attributes {
        bool known = false;
        struct stat status { };
        bool hasAccessList = false;
        std::string accessList; // the system.posix_acl_access attribute, as the system stores it
    };

    constexpr const char* accessListAttribute = "system.posix_acl_access";

    // Reads the access list with read, which is fgetxattr or lgetxattr. No list, or a file system
    // without lists, leaves the mode bits alone to tell the permissions. Any other failure stops
    // the save, which would otherwise open the new file to more users than the old one: the
    // error names the save's file at path and the file whose list it is.
    template<typename Read>
    void readAccessList(Attributes& attributes, Read read, const std::string& path, const std::string& of)
    {
        for (int attempt = 0;; ++attempt) {
            const ssize_t size = read(nullptr, 0);
            if (size >= 0) {
                attributes.accessList.resize(std::size_t(size));
                const ssize_t got = read(attributes.accessList.data(), attributes.accessList.size());
                if (got >= 0) {
                    attributes.accessList.resize(std::size_t(got));
                    attributes.hasAccessList = true;
                    return;
                }
            }
            if (errno == ENODATA || errno == EOPNOTSUPP)
                return;
            // A list that grew between the two reads is read again, a few times.
            if (!(size >= 0 && errno == ERANGE && attempt < 3) && errno != EINTR)
                throw base::Error(messages::attributesNotRead(path, of, errno));
        }
    }

    Attributes attributesOfStanding(const Standing& standing, const std::string& path)
    {
        Attributes attributes { true, standing.status, false, {} };
        readAccessList(
            attributes,
            [&](void* value, std::size_t size) {
                return disk().getAttribute(standing.file.get(), accessListAttribute, value, size);
            },
            path, path);
        return attributes;
    }

    // The attributes of the file that holds the current text when the save does not replace it,
    // as the carrier resting under another name; none unless a regular file stands there. Where
    // what stands there cannot be looked at, the save stops rather than guess.
    Attributes attributesOfName(const std::string& of, const std::string& path)
    {
        Attributes attributes;
        if (of.empty())
            return attributes;
        if (disk().statAt(AT_FDCWD, of.c_str(), &attributes.status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return attributes;
            throw base::Error(messages::attributesNotRead(path, of, errno));
        }
        if (!S_ISREG(attributes.status.st_mode))
            return attributes;
        attributes.known = true;
        readAccessList(
            attributes,
            [&](void* value, std::size_t size) {
                return disk().getAttributeOfName(of.c_str(), accessListAttribute, value, size);
            },
            path, of);
        return attributes;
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
            return inFreeSlot(target, [&](const std::string& candidate) {
                m_fd = FileDescriptor(disk().openAt(
                    m_folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
                return m_fd.isOpen();
            });
        }

        // Gives the unnamed file a temporary name: through /proc/self/fd, or where there is no
        // /proc through AT_EMPTY_PATH, which only a process with CAP_DAC_READ_SEARCH may use.
        bool giveName(const std::string& target)
        {
            const std::string procPath = "/proc/self/fd/" + std::to_string(m_fd.get());
            return inFreeSlot(target, [&](const std::string& candidate) {
                int linked = disk().linkAt(
                    AT_FDCWD, procPath.c_str(), m_folder, candidate.c_str(), AT_SYMLINK_FOLLOW);
                if (linked != 0 && errno == ENOENT)
                    linked = disk().linkAt(m_fd.get(), "", m_folder, candidate.c_str(), AT_EMPTY_PATH);
                return linked == 0;
            });
        }

        // The temporary name now belongs to the real name, or to the file it replaced.
        void forgetName() { m_name.clear(); }
        // Removes the name; false, with errno, when the system refuses.
        bool removeName()
        {
            const bool removed = m_name.empty() || disk().unlinkAt(m_folder, m_name.c_str(), 0) == 0;
            m_name.clear();
            return removed;
        }

    private:
        // Takes the first slot whose name is free. Where every slot holds a file that this save
        // cannot remove, as another user's files in a sticky folder, the file takes a name of the
        // same form with random digits, which no later save looks for; fails with EEXIST only
        // when a few of those are taken too.
        template<typename Take>
        bool inFreeSlot(const std::string& target, Take take)
        {
            for (int slot = 0; slot < temporarySlots + unpredictableTries; ++slot) {
                std::string candidate
                    = slot < temporarySlots ? temporaryNameOf(target, slot) : unpredictableNameOf(target);
                if (take(candidate)) {
                    m_name = std::move(candidate);
                    return true;
                }
                if (errno != EEXIST)
                    return false;
            }
            errno = EEXIST;
            return false;
        }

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

    // The new file takes the old one's permission bits, owner, group and access list, as far as
    // this process may set them: only root may give a file away, and others may give it only one
    // of their own groups. The owner is set first, because a change of owner clears set-ID bits.
    // With an access list the group bits are its mask, not the group's permissions, so the bits
    // alone would open the file to the group; the list is set after them and puts them right.
    void keepAttributes(int fd, const Attributes& old, const std::string& path)
    {
        if (disk().fchown(fd, old.status.st_uid, old.status.st_gid) != 0)
            disk().fchown(fd, uid_t(-1), old.status.st_gid);
        if (disk().fchmod(fd, old.status.st_mode & 07777) != 0)
            cannotCreate(path, errno);
        if (old.hasAccessList) {
            if (disk().setAttribute(fd, accessListAttribute, old.accessList.data(), old.accessList.size())
                == 0)
                return;
            // The list cannot be kept; then the file is closed to everyone else rather than opened.
            if (disk().fchmod(fd, old.status.st_mode & 07700) != 0)
                cannotCreate(path, errno);
            return;
        }
        // A list that the folder's default list gave the new file is not the old file's.
        disk().removeAttribute(fd, accessListAttribute);
    }

    // Gives the finished file its name. What stood there was looked at just before, but a rename
    // cannot ask the file it replaces, so the look and the rename are two steps. An atomic
    // exchange of the two names closes that gap: the old file comes out under the temporary name,
    // and when it is not the file that was looked at, the names go back and the save is refused.
    // Where nothing stood, a rename that never replaces fails if something has appeared since.
    // What remains: on a file system without renameat2's flags, a plain rename follows a second
    // look, and a file put under the name in the microseconds between the two is replaced.
    // Returns a note of a second name left behind, or nothing.
    std::string placeUnderName(int folder, Temporary& temporary, const std::string& name,
        const std::string& path, const Standing& standing)
    {
        const char* from = temporary.name().c_str();
        if (!standing.exists) {
            if (disk().renameAt2(folder, from, folder, name.c_str(), RENAME_NOREPLACE) == 0) {
                temporary.forgetName();
                return {};
            }
            if (!meansUnsupported(errno))
                cannotCreate(path, errno);
            // A hard link fails when the name exists, so it never replaces either.
            if (disk().linkAt(folder, from, folder, name.c_str(), 0) != 0)
                cannotCreate(path, errno);
            // The new file has its name; a second name that cannot be removed is told of, and the
            // next save removes it.
            const std::string second = folderOf(path) + temporary.name();
            if (!temporary.removeName())
                return messages::secondNameLeft(path, second, errno);
            return {};
        }
        if (disk().renameAt2(folder, from, folder, name.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat outgoing { };
            const bool looked = disk().statAt(folder, from, &outgoing, AT_SYMLINK_NOFOLLOW) == 0;
            if (looked && sameFile(outgoing, standing.status)) {
                const std::string hidden = folderOf(path) + temporary.name();
                // The new text has its name; the old one stays hidden until the next save.
                if (!temporary.removeName())
                    return messages::oldFileLeft(path, hidden, errno);
                return {};
            }
            const std::string cause = !looked ? base::systemCause(errno)
                : S_ISREG(outgoing.st_mode)   ? std::string(messages::replacedDuringSave)
                                              : refusalCause(outgoing);
            if (disk().renameAt2(folder, from, folder, name.c_str(), RENAME_EXCHANGE) != 0) {
                // Whatever stood under the name is now under the temporary one; nothing is
                // removed, and the user is told where each file is.
                const int exchangeError = errno;
                const std::string hidden = folderOf(path) + temporary.name();
                temporary.forgetName();
                throw base::Error(messages::namesNotPutBack(path, cause, hidden, exchangeError));
            }
            throw base::Error(base::messages::cannotCreateFile(path, cause));
        }
        if (!meansUnsupported(errno))
            cannotCreate(path, errno);
        struct stat now { };
        if (disk().statAt(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            cannotCreate(path, errno);
        if (!sameFile(now, standing.status))
            throw base::Error(base::messages::cannotCreateFile(
                path, S_ISREG(now.st_mode) ? std::string(messages::replacedDuringSave) : refusalCause(now)));
        if (disk().renameAt2(folder, from, folder, name.c_str(), 0) != 0)
            cannotCreate(path, errno);
        temporary.forgetName();
        return {};
    }

    // The folder of a save, and whether it could be opened to flush. A folder that may be written
    // and searched but not read (0333) cannot be opened for reading; its files are still created
    // and renamed by name through a path descriptor, and its renames are written out by flushing
    // its file system, because only a descriptor open for reading can be flushed.
    struct SaveFolder {
        FileDescriptor fd;
        bool flushable = true;
    };

    SaveFolder openSaveFolder(const std::string& path)
    {
        const std::string folder = folderToOpen(path);
        SaveFolder opened { FileDescriptor(disk().openAt(
                                AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)),
            true };
        if (!opened.fd.isOpen() && errno == EACCES) {
            opened.fd = FileDescriptor(
                disk().openAt(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
            opened.flushable = false;
        }
        if (!opened.fd.isOpen())
            cannotCreate(path, errno);
        return opened;
    }

    // One attempt at a save, which returns placeUnderName's note. Returns nothing, having changed
    // nothing, when an unnamed file could not be given a name because there is no /proc; the
    // caller then saves with a named one.
    std::optional<std::string> saveOnce(const SaveFolder& folder, const std::string& name,
        const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
        const std::string& attributesOf, bool unnamed)
    {
        const Standing standing = lookAt(folder.fd.get(), name, path);
        const Attributes attributes
            = standing.exists ? attributesOfStanding(standing, path) : attributesOfName(attributesOf, path);
        // A file that takes another's attributes is private until it has them.
        const mode_t mode = attributes.known ? 0600 : 0666;
        Temporary temporary(folder.fd.get());
        bool created = unnamed && temporary.createUnnamed(mode);
        if (!created && (!unnamed || meansUnsupported(errno) || errno == EISDIR))
            created = temporary.createNamed(name, mode);
        if (!created)
            cannotCreate(path, errno);
        // Held until the descriptor closes; see removeAbandonedTemporaries.
        disk().flock(temporary.fd(), LOCK_EX | LOCK_NB);
        if (attributes.known)
            keepAttributes(temporary.fd(), attributes, path);

        for (auto part : parts) {
            if (!writeAll(temporary.fd(), part.data(), part.size()))
                cannotCreate(path, errno);
        }
        if (disk().fsync(temporary.fd()) != 0)
            cannotCreate(path, errno);
        if (temporary.name().empty() && !temporary.giveName(name)) {
            if (errno == ENOENT || errno == EPERM)
                return std::nullopt;
            cannotCreate(path, errno);
        }
        const std::string note = placeUnderName(folder.fd.get(), temporary, name, path, standing);
        // The new file has its name now, whatever the flush says. A folder that cannot be opened
        // to be flushed has its whole file system flushed instead, through the new file.
        const int flushed
            = folder.flushable ? disk().fsync(folder.fd.get()) : disk().syncFileSystem(temporary.fd());
        if (flushed != 0)
            throw base::Error(messages::savedButNotFlushed(path, errno));
        return note;
    }

}

std::string temporaryNameOf(const std::string& name, int slot)
{
    return temporaryNameWith(name, nameHash(name, slot));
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
        throw base::Error(messages::programFolderUnknown(length < 0 ? errno : ENAMETOOLONG));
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
    if (disk().unlinkAt(AT_FDCWD, from.c_str(), 0) == 0)
        return true;
    // The old name cannot go, so the new link is taken back: a rename that cannot be done leaves
    // both names as they were, not the file under both.
    const int cause = errno;
    disk().unlinkAt(AT_FDCWD, to.c_str(), 0);
    errno = cause;
    return false;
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
    if (!folder.isOpen() && errno == EACCES) {
        // A folder that may be written but not read cannot be opened to flush; its file system is
        // flushed instead, through the renamed file, which is only opened.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        FileDescriptor file(disk().openAt(AT_FDCWD, path.c_str(), O_RDONLY | flags, 0));
        if (!file.isOpen() && errno == EACCES)
            file = FileDescriptor(disk().openAt(AT_FDCWD, path.c_str(), O_WRONLY | flags, 0));
        if (!file.isOpen() || disk().syncFileSystem(file.get()) != 0)
            throw base::Error(messages::renamedButNotFlushed(path, errno));
        return;
    }
    if (!folder.isOpen() || disk().fsync(folder.get()) != 0)
        throw base::Error(messages::renamedButNotFlushed(path, errno));
}

std::string writeFileDurably(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
    const std::string& attributesOf)
{
    const std::string name = baseName(path);
    if (name.empty() || name == "." || name == "..")
        cannotCreate(path, EISDIR);
    const SaveFolder folder = openSaveFolder(path);
    removeAbandonedTemporaries(folder.fd.get(), name);
    if (std::optional<std::string> note = saveOnce(folder, name, path, parts, attributesOf, true))
        return *note;
    return *saveOnce(folder, name, path, parts, attributesOf, false);
}

std::string whyNotRegular(const std::string& path)
{
    struct stat status { };
    if (disk().statAt(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(status.st_mode))
        return {};
    return kindCause(status.st_mode, messages::symbolicLinkNotFollowed);
}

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
