#include "FolderLock.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "FileSystem.h"
#include "base/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace files {

FolderLock::FolderLock(
    const std::string& folder, std::chrono::milliseconds wait, const std::function<void()>& betweenWaits)
{
    const std::string name = folder.empty() ? "." : folder;
    m_folder = FileDescriptor(disk().openAt(AT_FDCWD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    // A folder that may be searched but not read cannot be opened to lock. Its files can still be
    // saved and loaded by name, so the command goes on without the lock rather than fail.
    if (!m_folder.isOpen())
        return;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    auto pause = std::chrono::milliseconds(1);
    bool told = false;
    while (disk().flock(m_folder.get(), LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks (ENOLCK) cannot make commands take turns; they go on.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw base::Error(messages::folderBusy(
                name, int(std::chrono::duration_cast<std::chrono::seconds>(wait).count())));
        // A person at a terminal learns why nothing happens; a script's log gets no such line.
        if (!told && now - start >= noticeAfter && disk().isTerminal(STDERR_FILENO)) {
            reportNotice(messages::waitingForFolder(name));
            told = true;
        }
        if (betweenWaits)
            betweenWaits();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}
