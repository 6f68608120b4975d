/*
 * Routes system calls through the DiskInterface that current points at, a RealDisk unless a
 * ScopedDisk has put another in its place. RealDisk neither retries nor translates errors: a
 * failed call leaves its reason in errno. writeAll() goes through disk() and so reaches a
 * replacement as well. current has no lock, so it may be swapped only while no other thread calls
 * disk().
 */
#include "DiskInterface.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace files {

namespace {
    RealDisk realDisk;
    DiskInterface* current = &realDisk;
}

int RealDisk::openAt(int folder, const char* path, int flags, mode_t mode)
{
    return ::openat(folder, path, flags, mode);
}

int RealDisk::statAt(int folder, const char* path, struct stat* status, int flags)
{
    return ::fstatat(folder, path, status, flags);
}

ssize_t RealDisk::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

ssize_t RealDisk::read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }

// Gives the lowest free descriptor and, unlike dup, has it closed on exec.
int RealDisk::duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// On success the result is the pipe's actual capacity, which may exceed size, not 0.
int RealDisk::growPipe(int fd, int size) { return ::fcntl(fd, F_SETPIPE_SZ, size); }

ssize_t RealDisk::pread(int fd, void* data, std::size_t size, off_t offset)
{
    return ::pread(fd, data, size, offset);
}

int RealDisk::fsync(int fd) { return ::fsync(fd); }

int RealDisk::syncFileSystem(int fd) { return ::syncfs(fd); }

int RealDisk::linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int RealDisk::renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

int RealDisk::unlinkAt(int folder, const char* path, int flags) { return ::unlinkat(folder, path, flags); }

int RealDisk::makeFolderAt(int folder, const char* path, mode_t mode)
{
    return ::mkdirat(folder, path, mode);
}

int RealDisk::flock(int fd, int operation) { return ::flock(fd, operation); }

int RealDisk::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int RealDisk::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

ssize_t RealDisk::getAttribute(int fd, const char* name, void* value, std::size_t size)
{
    return ::fgetxattr(fd, name, value, size);
}

// Reads the attribute of a symbolic link itself, not of its target.
ssize_t RealDisk::getAttributeOfName(const char* path, const char* name, void* value, std::size_t size)
{
    return ::lgetxattr(path, name, value, size);
}

int RealDisk::setAttribute(int fd, const char* name, const void* value, std::size_t size)
{
    return ::fsetxattr(fd, name, value, size, 0);
}

int RealDisk::removeAttribute(int fd, const char* name) { return ::fremovexattr(fd, name); }

// The bytes are not null-terminated, and a longer target is cut at size without an error.
ssize_t RealDisk::readLink(const char* path, char* buffer, std::size_t size)
{
    return ::readlink(path, buffer, size);
}

bool RealDisk::isTerminal(int fd) { return ::isatty(fd) == 1; }

DiskInterface& disk() { return *current; }

// Goes on after short writes: if 4 of 10 bytes are taken, the next call offers the other 6. Size 0
// succeeds without a write. On failure errno holds the reason, and some bytes may be written
// already.
bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = disk().write(fd, bytes, std::min<std::size_t>(size, 1 << 30));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, and OutputPrinter would take a leftover 0 for
            // success.
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// m_previous is read before current changes. The replacement is not owned, so it must outlive this
// object, and nested ones must end in reverse order.
ScopedDisk::ScopedDisk(DiskInterface& replacement) : m_previous(current) { current = &replacement; }

ScopedDisk::~ScopedDisk() { current = m_previous; }

}
