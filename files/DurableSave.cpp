#include "DurableSave.h"

#include "DiskInterface.h"
#include "FileDescriptor.h"
#include "FileKinds.h"
#include "FileMessages.h"
#include "Paths.h"
#include "Renames.h"
#include "SavedAttributes.h"
#include "TemporaryFile.h"
#include "TemporaryNames.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace files {

namespace {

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

    // Gives the finished file its name. What stood there was looked at just before, but a rename
    // cannot ask the file it replaces, so the look and the rename are two steps. An atomic
    // exchange of the two names closes that gap: the old file comes out under the temporary name,
    // and when it is not the file that was looked at, the names go back and the save is refused.
    // Where nothing stood, a rename that never replaces fails if something has appeared since.
    // What remains: on a file system without renameat2's flags, a plain rename follows a second
    // look, and a file put under the name in the microseconds between the two is replaced.
    // Returns a note of a second name left behind, or nothing.
    std::string placeUnderName(int folder, TemporaryFile& temporary, const std::string& name,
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
        const std::string& path, const std::function<void(const SaveSink&)>& write,
        const std::string& attributesOf, bool unnamed)
    {
        const Standing standing = lookAt(folder.fd.get(), name, path);
        const SavedAttributes attributes = standing.exists
            ? SavedAttributes::ofOpenFile(standing.file.get(), standing.status, path)
            : SavedAttributes::ofName(attributesOf, path);
        // A file that takes another's attributes is private until it has them.
        const mode_t mode = attributes.known ? 0600 : 0666;
        TemporaryFile temporary(folder.fd.get());
        bool created = unnamed && temporary.createUnnamed(mode);
        if (!created && (!unnamed || meansUnsupported(errno) || errno == EISDIR))
            created = temporary.createNamed(name, mode);
        if (!created)
            cannotCreate(path, errno);
        // Held until the descriptor closes; see removeAbandonedTemporaries.
        disk().flock(temporary.fd(), LOCK_EX | LOCK_NB);
        if (attributes.known)
            attributes.giveTo(temporary.fd(), path);

        write([&](std::span<const std::uint8_t> bytes) {
            if (!writeAll(temporary.fd(), bytes.data(), bytes.size()))
                cannotCreate(path, errno);
        });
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

std::string writeFileDurably(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
    const std::string& attributesOf)
{
    return streamFileDurably(
        path,
        [parts](const SaveSink& sink) {
            for (auto part : parts)
                sink(part);
        },
        attributesOf);
}

std::string streamFileDurably(const std::string& path, const std::function<void(const SaveSink&)>& write,
    const std::string& attributesOf)
{
    const std::string name = baseName(path);
    if (name.empty() || name == "." || name == "..")
        cannotCreate(path, EISDIR);
    const SaveFolder folder = openSaveFolder(path);
    removeAbandonedTemporaries(folder.fd.get(), name);
    if (std::optional<std::string> note = saveOnce(folder, name, path, write, attributesOf, true))
        return *note;
    return *saveOnce(folder, name, path, write, attributesOf, false);
}

}
