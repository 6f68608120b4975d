#include "FolderLock.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "base/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace files {

namespace {

    constexpr int lockFileSlots = 4;

    // openat, tried again when a signal interrupts it.
    int openAgainAfterSignals(int folder, const char* path, int flags, mode_t mode = 0)
    {
        int fd;
        do
            fd = disk().openAt(folder, path, flags, mode);
        while (fd < 0 && errno == EINTR);
        return fd;
    }

    // Whether a failure means that the folder may not be written or searched.
    bool meansClosedFolder(int errorNumber)
    {
        return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
    }

    // The lock file in a folder opened only as a path. Every command opens the first slot that
    // holds, or can be made to hold, a regular file it can open; the file is readable by all, so
    // that the commands of every user of the folder open the same one. Nothing is ever written to
    // it, so a look-alike file of the user's under the name is only opened and locked, never
    // changed. A folder that this process may not write or search gets no lock file: a command
    // can change nothing in it, and fails with its own cause where it would. Where every slot
    // holds something that cannot be opened as a regular file, the lock fails.
    FileDescriptor openLockFile(int folder, const std::string& shownFolder)
    {
        for (int slot = 0; slot < lockFileSlots; ++slot) {
            const std::string name = FolderLock::lockFileName(slot);
            constexpr int reading = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            FileDescriptor file(openAgainAfterSignals(folder, name.c_str(), reading));
            if (!file.isOpen() && errno == ENOENT) {
                file = FileDescriptor(
                    openAgainAfterSignals(folder, name.c_str(), reading | O_CREAT | O_EXCL, 0444));
                // The umask may have taken the others' read bit.
                if (file.isOpen())
                    disk().fchmod(file.get(), 0444);
                else if (meansClosedFolder(errno))
                    return FileDescriptor();
                else if (errno == EEXIST)
                    file = FileDescriptor(openAgainAfterSignals(folder, name.c_str(), reading));
            }
            if (!file.isOpen()) {
                const int cause = errno;
                struct stat named { };
                // A name that cannot even be looked at lies in a folder that cannot be searched.
                if (cause == EACCES && disk().statAt(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
                    && errno == EACCES)
                    return FileDescriptor();
                if (cause == EACCES || cause == ELOOP || cause == ENXIO || cause == EEXIST)
                    continue;
                throw base::Error(messages::cannotLockFolder(shownFolder, cause));
            }
            struct stat status { };
            if (disk().statAt(file.get(), "", &status, AT_EMPTY_PATH) == 0 && S_ISREG(status.st_mode))
                return file;
        }
        throw base::Error(messages::cannotLockFolder(shownFolder, EEXIST));
    }

}

std::string FolderLock::lockFileName(int slot)
{
    return slot == 0 ? ".talvika-lock" : ".talvika-lock." + std::to_string(slot);
}

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait,
    const std::function<void()>& betweenWaits, const Notice& tellWaiting)
{
    const std::string name = folder.empty() ? "." : folder;
    m_folder
        = FileDescriptor(openAgainAfterSignals(AT_FDCWD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int locked = m_folder.get();
    if (!m_folder.isOpen() && errno == EACCES) {
        // A folder that may be searched but not read cannot be opened to lock. Its files can still
        // be saved and loaded by name, and a lock file in it makes the commands take turns.
        m_folder
            = FileDescriptor(openAgainAfterSignals(AT_FDCWD, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (m_folder.isOpen()) {
            m_lockFile = openLockFile(m_folder.get(), name);
            if (!m_lockFile.isOpen())
                return;
            locked = m_lockFile.get();
        }
    }
    // Where there is no folder, or none that this process may reach, there is nothing to take
    // turns over: the command's own file operations fail with the cause.
    if (!m_folder.isOpen() && (errno == ENOENT || errno == ENOTDIR || meansClosedFolder(errno)))
        return;
    if (!m_folder.isOpen())
        throw base::Error(messages::cannotLockFolder(name, errno));
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    auto pause = std::chrono::milliseconds(1);
    bool told = false;
    while (disk().flock(locked, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // A file system without locks cannot make commands take turns; they go on.
        if (errno == ENOLCK)
            return;
        if (errno != EWOULDBLOCK)
            throw base::Error(messages::cannotLockFolder(name, errno));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw base::Error(messages::folderBusy(
                name, int(std::chrono::duration_cast<std::chrono::seconds>(wait).count())));
        if (!told && now - start >= noticeAfter && tellWaiting) {
            tellWaiting(messages::waitingForFolder(name));
            told = true;
        }
        if (betweenWaits)
            betweenWaits();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}
