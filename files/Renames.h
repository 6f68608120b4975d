#pragma once

#include <string>

namespace files {

/// Moves a file to a new name unless a file of that name exists. Nothing is reported; a rename
/// that cannot be done leaves both names as they were. Returns whether the file moved; when it
/// did not, errno tells why.
bool renameNoReplace(const std::string& from, const std::string& to) noexcept;

/// Flushes the folder of path to disk, so that its latest rename survives a power cut. A failure
/// says that the file has its new name and only the flush failed, with the system's cause. A folder
/// that may be written but not read cannot be opened to flush; the file system that holds the file
/// at path is flushed instead.
void syncFolderOf(const std::string& path);

/// Whether a failure means that the folder or its file system may not be written.
bool meansNotWritable(int errorNumber);

/// Whether a failure means that the file system lacks renameat2's flags or O_TMPFILE.
bool meansUnsupported(int errorNumber);

}
