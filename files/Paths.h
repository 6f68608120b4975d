#pragma once

#include <string>

namespace files {

/// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string folderOf(const std::string& path);

/// The folder of path as it is opened: its folder part, or "." where it has none.
std::string folderToOpen(const std::string& path);

/// The last part of a path, after its last "/".
std::string baseName(const std::string& path);

}
