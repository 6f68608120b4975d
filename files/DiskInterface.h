#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace files {

/// The system calls behind saving, loading, renaming and locking. Every file operation of the
/// program goes through the disk that disk() returns, so that a test can put a fake in its place:
/// a disk that fills up in the middle of a save, a file system without renameat2, or a command
/// that stops between two of its steps. A fake derives from RealDisk, keeps its own state, and
/// overrides only the calls it changes.
class DiskInterface {
public:
    virtual ~DiskInterface() = default;
    virtual int openAt(int folder, const char* path, int flags, mode_t mode) = 0;
    /// fstatat(2); with AT_EMPTY_PATH and an empty path, the status of the descriptor itself.
    virtual int statAt(int folder, const char* path, struct stat* status, int flags) = 0;
    virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
    virtual ssize_t read(int fd, void* data, std::size_t size) = 0;
    virtual ssize_t pread(int fd, void* data, std::size_t size, off_t offset) = 0;
    /// fcntl(2) with F_DUPFD_CLOEXEC: a second descriptor of the same open file.
    virtual int duplicate(int fd) = 0;
    /// fcntl(2) with F_SETPIPE_SZ: room for size bytes in a pipe.
    virtual int growPipe(int fd, int size) = 0;
    virtual int fsync(int fd) = 0;
    /// syncfs(2): flushes the whole file system that holds the descriptor's file.
    virtual int syncFileSystem(int fd) = 0;
    virtual int linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) = 0;
    virtual int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) = 0;
    virtual int unlinkAt(int folder, const char* path, int flags) = 0;
    virtual int makeFolderAt(int folder, const char* path, mode_t mode) = 0;
    virtual int flock(int fd, int operation) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    /// Extended attributes, through which a save copies a file's access control list.
    virtual ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size) = 0;
    /// The same for a name, without following a link (lgetxattr).
    virtual ssize_t getAttributeOfName(const char* path, const char* name, void* value, std::size_t size) = 0;
    virtual int setAttribute(int fd, const char* name, const void* value, std::size_t size) = 0;
    virtual int removeAttribute(int fd, const char* name) = 0;
    virtual ssize_t readLink(const char* path, char* buffer, std::size_t size) = 0;
    /// isatty(3): whether a person may be watching the descriptor.
    virtual bool isTerminal(int fd) = 0;
};

/// The system's own calls.
class RealDisk : public DiskInterface {
public:
    int openAt(int folder, const char* path, int flags, mode_t mode) override;
    int statAt(int folder, const char* path, struct stat* status, int flags) override;
    ssize_t write(int fd, const void* data, std::size_t size) override;
    ssize_t read(int fd, void* data, std::size_t size) override;
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override;
    int duplicate(int fd) override;
    int growPipe(int fd, int size) override;
    int fsync(int fd) override;
    int syncFileSystem(int fd) override;
    int linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override;
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override;
    int unlinkAt(int folder, const char* path, int flags) override;
    int makeFolderAt(int folder, const char* path, mode_t mode) override;
    int flock(int fd, int operation) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int fchmod(int fd, mode_t mode) override;
    ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size) override;
    ssize_t getAttributeOfName(const char* path, const char* name, void* value, std::size_t size) override;
    int setAttribute(int fd, const char* name, const void* value, std::size_t size) override;
    int removeAttribute(int fd, const char* name) override;
    ssize_t readLink(const char* path, char* buffer, std::size_t size) override;
    bool isTerminal(int fd) override;
};

/// The disk that the file layer uses: a RealDisk unless a ScopedDisk is in force.
DiskInterface& disk();

/// Writes all size bytes through disk(), in calls of at most 1 GiB, again where a call is
/// interrupted; false, with errno, where a call fails, EIO where one takes nothing.
bool writeAll(int fd, const void* data, std::size_t size);

/// Puts another disk in place for its own lifetime, and the previous one back afterwards.
class ScopedDisk {
public:
    explicit ScopedDisk(DiskInterface& replacement);
    ~ScopedDisk();
    ScopedDisk(const ScopedDisk&) = delete;
    ScopedDisk& operator=(const ScopedDisk&) = delete;

private:
    DiskInterface* m_previous;
};

}
