#pragma once

#include <string>
#include <sys/stat.h>

namespace files {

/// Whether anything stands under the name, a link included.
bool nameExists(const std::string& path);

/// Why what stands under path, looked at without following a link, is no regular file; empty when
/// nothing or a regular file stands there.
std::string whyNotRegular(const std::string& path);

/// Why a file of this mode is not what a save replaces or a load reads: linkCause for a symbolic
/// link, and for the others what they are.
std::string kindCause(mode_t mode, const char* linkCause);

/// Whether two statuses are of one file.
bool sameFile(const struct stat& a, const struct stat& b);

}
