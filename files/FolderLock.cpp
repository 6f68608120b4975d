#include "FolderLock.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "base/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace platform {

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait)
{
    const std::string name = folder.empty() ? "." : folder;
    m_folder = FileDescriptor(disk().openAt(AT_FDCWD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    // A folder that may be searched but not read cannot be opened to lock. Its files can still be
    // saved and loaded by name, so the command goes on without the lock rather than fail.
    if (!m_folder.isOpen())
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (disk().flock(m_folder.get(), LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks (ENOLCK) cannot make commands take turns; they go on.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error(messages::folderBusy(
                name, int(std::chrono::duration_cast<std::chrono::seconds>(wait).count())));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}
