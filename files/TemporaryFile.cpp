#include "TemporaryFile.h"

#include "DiskInterface.h"
#include "FileKinds.h"
#include "TemporaryNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace files {

namespace {
    // How many names with random digits a save tries where every slot is taken.
    constexpr int unpredictableTries = 4;
}

bool TemporaryFile::createUnnamed(mode_t mode)
{
    m_fd = FileDescriptor(disk().openAt(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    return m_fd.isOpen();
}

bool TemporaryFile::createNamed(const std::string& target, mode_t mode)
{
    return inFreeSlot(target, [&](const std::string& candidate) {
        m_fd = FileDescriptor(
            disk().openAt(m_folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        return m_fd.isOpen();
    });
}

bool TemporaryFile::giveName(const std::string& target)
{
    const std::string procPath = "/proc/self/fd/" + std::to_string(m_fd.get());
    return inFreeSlot(target, [&](const std::string& candidate) {
        int linked
            = disk().linkAt(AT_FDCWD, procPath.c_str(), m_folder, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)
            linked = disk().linkAt(m_fd.get(), "", m_folder, candidate.c_str(), AT_EMPTY_PATH);
        return linked == 0;
    });
}

void TemporaryFile::removeNameOfThisFile()
{
    struct stat ours { };
    struct stat named { };
    const bool another = !m_name.empty() && disk().statAt(m_fd.get(), "", &ours, AT_EMPTY_PATH) == 0
        && disk().statAt(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && !sameFile(ours, named);
    if (!another)
        removeName();
    m_name.clear();
}

bool TemporaryFile::removeName()
{
    const bool removed = m_name.empty() || disk().unlinkAt(m_folder, m_name.c_str(), 0) == 0;
    m_name.clear();
    return removed;
}

// Takes the first slot whose name is free. Where every slot holds a file that this save cannot
// remove, as another user's files in a sticky folder, the file takes a name of the same form with
// random digits, which no later save looks for; fails with EEXIST only when a few of those are
// taken too.
template<typename Take>
bool TemporaryFile::inFreeSlot(const std::string& target, Take take)
{
    for (int slot = 0; slot < temporarySlots + unpredictableTries; ++slot) {
        std::string candidate
            = slot < temporarySlots ? temporaryNameOf(target, slot) : unpredictableNameOf(target);
        if (take(candidate)) {
            m_name = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

}
