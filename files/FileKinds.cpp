/*
 * Tells file kinds and identities from stat results, fetched through disk() without following
 * links; whyNotRegular hands the mode it finds to kindCause, which words the refusal.
 */
#include "FileKinds.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "base/Error.h"

#include <cerrno>
#include <fcntl.h>

namespace files {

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

bool sameFile(const struct stat& a, const struct stat& b)
{
    // Inode numbers repeat across file systems, so the device must match too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool nameExists(const std::string& path)
{
    struct stat status { };
    return disk().statAt(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string whyNotRegular(const std::string& path)
{
    struct stat status { };
    // A failed look gives the empty text too, so empty does not prove that a regular file is
    // there.
    if (disk().statAt(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(status.st_mode))
        return {};
    return kindCause(status.st_mode, messages::symbolicLinkNotFollowed);
}

}
