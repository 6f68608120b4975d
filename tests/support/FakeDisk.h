#pragma once

#include "files/DiskInterface.h"

#include <string>
#include <vector>

/// A disk that works as the real one, records the calls that change something, and is in force
/// for its own lifetime. Tests derive from it to make one kind of call fail or behave as on
/// another file system; what a fault needs to remember lives in the derived object.
class FakeDisk : public files::RealDisk {
public:
    FakeDisk() : m_use(*this) { }

    /// The calls in order, as "call name": "renameAt2 Code.bmp Code.code", "fsync folder".
    std::vector<std::string> calls;

    int openAt(int folder, const char* path, int flags, mode_t mode) override;
    int fsync(int fd) override;
    int syncFileSystem(int fd) override;
    int linkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override;
    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override;
    int unlinkAt(int folder, const char* path, int flags) override;

    static bool createsFile(int flags);
    static bool isFolder(int fd);
    /// The last part of a path; the random part of a save's temporary name becomes "*".
    static std::string nameIn(const char* path);

private:
    files::ScopedDisk m_use;
};
