/*
 * Splits a path at its last slash by text alone, so folderOf and baseName joined give the path
 * back.
 */
#include "Paths.h"

namespace files {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folderToOpen(const std::string& path)
{
    const std::string folder = folderOf(path);
    return folder.empty() ? "." : folder;
}

std::string baseName(const std::string& path) { return path.substr(folderOf(path).size()); }

}
