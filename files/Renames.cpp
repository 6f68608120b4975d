#include "Renames.h"

#include "DiskInterface.h"
#include "FileDescriptor.h"
#include "FileMessages.h"
#include "Paths.h"
#include "base/Error.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace files {

// File systems without renameat2's flags, or without O_TMPFILE, answer with one of these.
bool meansUnsupported(int errorNumber)
{
    return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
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

}
