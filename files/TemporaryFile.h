#pragma once

#include "FileDescriptor.h"

#include <string>
#include <sys/types.h>

namespace files {

/// The new file of a save while it is written: unnamed (O_TMPFILE) or under one of its target's
/// temporary names (temporaryNameOf). When the object goes, the temporary name is removed unless
/// it is seen to name another file: a save that failed after an exchange of names that another
/// program came between may find another program's file under it, which stays.
class TemporaryFile {
public:
    /// A file in the folder open as folder.
    explicit TemporaryFile(int folder) : m_folder(folder) { }
    ~TemporaryFile() { removeNameOfThisFile(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd.get(); }
    /// The temporary name, empty while the file has none.
    const std::string& name() const { return m_name; }

    /// An unnamed file where the file system has them, so that a save killed before its file is
    /// complete leaves nothing behind; false, with errno, where it has none.
    bool createUnnamed(mode_t mode);
    /// A new file under the first free temporary name of target.
    bool createNamed(const std::string& target, mode_t mode);
    /// Gives the unnamed file the first free temporary name of target: through /proc/self/fd, or
    /// where there is no /proc through AT_EMPTY_PATH, which only a process with
    /// CAP_DAC_READ_SEARCH may use.
    bool giveName(const std::string& target);

    /// The temporary name now belongs to the real name, or to the file it replaced.
    void forgetName() { m_name.clear(); }
    /// Removes the name; false, with errno, when the system refuses.
    bool removeName();

private:
    void removeNameOfThisFile();
    template<typename Take>
    bool inFreeSlot(const std::string& target, Take take);

    int m_folder;
    FileDescriptor m_fd;
    std::string m_name;
};

}
