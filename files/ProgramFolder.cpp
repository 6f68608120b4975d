/*
 * Finds the running program's folder by reading the /proc/self/exe link and cutting off the file
 * name.
 */
#include "ProgramFolder.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "Paths.h"
#include "base/Error.h"

#include <array>
#include <cerrno>
#include <climits>

namespace files {

std::string programFolder()
{
    std::array<char, PATH_MAX + 1> buffer {};
    const ssize_t length = disk().readLink("/proc/self/exe", buffer.data(), buffer.size());
    // A path too long is cut without an error, so a full buffer counts as failure.
    if (length <= 0 || std::size_t(length) >= buffer.size())
        throw base::Error(messages::programFolderUnknown(length < 0 ? errno : ENAMETOOLONG));
    return folderOf(std::string(buffer.data(), std::size_t(length)));
}

}
