/*
 * Each override notes its call in the shared list and then passes the same arguments to the real
 * disk, whose result it returns. The note comes first, so a call that fails is listed too. Opens
 * that create nothing go unlisted.
 */
#include "FakeDisk.h"

#include <fcntl.h>
#include <sys/stat.h>

int FakeDisk::openAt(int folder, const char* path, int flags, mode_t mode)
{
    if (createsFile(flags))
        calls.push_back(
            std::string((flags & O_TMPFILE) == O_TMPFILE ? "create unnamed" : "create ") + nameIn(path));
    return RealDisk::openAt(folder, path, flags, mode);
}

int FakeDisk::fsync(int fd)
{
    calls.push_back(isFolder(fd) ? "fsync folder" : "fsync file");
    return RealDisk::fsync(fd);
}

int FakeDisk::syncFileSystem(int fd)
{
    calls.push_back("syncfs");
    return RealDisk::syncFileSystem(fd);
}

int FakeDisk::linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    calls.push_back("linkAt " + nameIn(from) + " " + nameIn(to));
    return RealDisk::linkAt(fromFolder, from, toFolder, to, flags);
}

int FakeDisk::renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    calls.push_back("renameAt2 " + nameIn(from) + " " + nameIn(to));
    return RealDisk::renameAt2(fromFolder, from, toFolder, to, flags);
}

int FakeDisk::unlinkAt(int folder, const char* path, int flags)
{
    calls.push_back("unlinkAt " + nameIn(path));
    return RealDisk::unlinkAt(folder, path, flags);
}

// O_TMPFILE shares a bit with O_DIRECTORY, so it is compared whole; a nonzero test would count
// plainly opening a folder as creating a file.
bool FakeDisk::createsFile(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

bool FakeDisk::isFolder(int fd)
{
    struct stat status { };
    // A descriptor that fstat rejects counts as no folder, so its sync is listed as "fsync file".
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

std::string FakeDisk::nameIn(const char* path)
{
    std::string text = path;
    text = text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
    // A save's temporary name ends in a random part.
    const auto mark = text.find(".talvika-save.");
    // "out/Code.bmp.talvika-save.x7" becomes "Code.bmp.talvika-save.*", the same in every run.
    return mark == std::string::npos ? text : text.substr(0, mark) + ".talvika-save.*";
}
