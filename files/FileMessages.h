#pragma once

#include <string>

// The file layer's own texts: why a save or a load leaves alone what stands under a name, the
// program folder that cannot be found, and the folder lock that waited too long.
namespace platform::messages {

std::string programFolderUnknown(int errorNumber);
std::string folderBusy(const std::string& folder, int seconds);

inline constexpr const char* symbolicLinkNotSaved = "It is a symbolic link, which a save does not follow";
inline constexpr const char* symbolicLinkNotFollowed = "It is a symbolic link, which is not followed";
inline constexpr const char* deviceNotRegular = "It is a device, not a regular file";
inline constexpr const char* pipeNotRegular = "It is a named pipe, not a regular file";
inline constexpr const char* socketNotRegular = "It is a socket, not a regular file";
inline constexpr const char* notRegular = "It is not a regular file";

}
