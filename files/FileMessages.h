#pragma once

#include <string>

// The file layer's own texts: why a save or a load leaves alone what stands under a name, what a
// save that went wrong after its rename left where, the program folder or data folder that cannot
// be found or made, and the folder lock that waited too long.
namespace files::messages {

std::string programFolderUnknown(int errorNumber);
std::string cannotCreateFolder(const std::string& folder, int errorNumber);
inline constexpr const char* noDataFolder = "Cannot find the folder for the carrier file: neither "
                                            "XDG_DATA_HOME nor HOME is set to an absolute path";
std::string folderBusy(const std::string& folder, int seconds);
std::string waitingForFolder(const std::string& folder);
/// The folder cannot be opened or locked, so the command could not take turns with others.
std::string cannotLockFolder(const std::string& folder, int errorNumber);

/// The permissions that the new file at path takes from the file `of` could not be read.
std::string attributesNotRead(const std::string& path, const std::string& of, int errorNumber);
/// The new file has its name, but the folder could not be flushed to disk.
std::string savedButNotFlushed(const std::string& path, int errorNumber);
/// A rename was done, but the folder could not be flushed to disk.
std::string renamedButNotFlushed(const std::string& path, int errorNumber);
/// The save found something else than it looked at, and the names could not be put back: the
/// new file is under path and what stood there is under the temporary name.
std::string namesNotPutBack(
    const std::string& path, const std::string& cause, const std::string& temporaryPath, int errorNumber);
/// The new file took its name by a hard link, but its temporary name could not be removed.
std::string secondNameLeft(const std::string& path, const std::string& temporaryPath, int errorNumber);
/// The old file was replaced, but could not be removed from under its temporary name.
std::string oldFileLeft(const std::string& path, const std::string& temporaryPath, int errorNumber);

inline constexpr const char* symbolicLinkNotSaved = "It is a symbolic link, which a save does not follow";
inline constexpr const char* symbolicLinkNotFollowed = "It is a symbolic link, which is not followed";
inline constexpr const char* deviceNotRegular = "It is a device, not a regular file";
inline constexpr const char* pipeNotRegular = "It is a named pipe, not a regular file";
inline constexpr const char* socketNotRegular = "It is a socket, not a regular file";
inline constexpr const char* notRegular = "It is not a regular file";
inline constexpr const char* replacedDuringSave = "Another program put a file under the name during the save";

}
