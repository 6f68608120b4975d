#pragma once

#include <string>

namespace files {

/// Where a build keeps the carrier files: beside the program, or in the user's own data folder,
/// for an install into a folder that its users may not write.
enum class CarrierLocation { program, user };

/// The location this build was configured with (TALVIKA_CARRIER_LOCATION).
CarrierLocation builtCarrierLocation();

/// The folder of the carrier files, ending in "/". For `program` it is the program folder. For
/// `user` it is "talvika/" in the user's data folder by the XDG base directory rules: the value
/// of XDG_DATA_HOME when that is an absolute path, otherwise HOME's ".local/share". dataHome and
/// home are the two variables' values, null when unset. When neither is an absolute path, the
/// error says so: a relative one would put the carrier wherever the program happens to start.
std::string carrierFolder(CarrierLocation location, const char* dataHome, const char* home);

/// The folder of this build's carrier files, for this process's environment.
std::string carrierFolder();
/// The same for the given location, whichever this build keeps.
std::string carrierFolder(CarrierLocation location);

/// Makes the folder, and each missing folder above it, with mode 0700, as the XDG rules ask of a
/// user's data folder. Folders that exist are left as they are.
void makePrivateFolders(const std::string& folder);

}
