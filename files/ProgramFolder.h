#pragma once

#include <string>

namespace files {

/// The folder of the running program file, ending in "/". When the system cannot tell it (no
/// /proc, or a path longer than PATH_MAX), the error says so; no other folder stands in for it.
std::string programFolder();

}
