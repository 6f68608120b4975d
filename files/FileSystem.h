#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

/// The folder of the running program file, ending in "/". When the system cannot tell it (no
/// /proc, or a path longer than PATH_MAX), the error says so; no other folder stands in for it.
std::string programFolder();

/// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string folderOf(const std::string& path);

/// Moves a file to a new name unless a file of that name exists. Nothing is reported; a rename
/// that cannot be done leaves both names as they were. Returns whether the file moved; when it
/// did not, errno tells why.
bool renameNoReplace(const std::string& from, const std::string& to) noexcept;

/// Whether anything stands under the name, a link included.
bool nameExists(const std::string& path);

/// Whether a failure means that the folder or its file system may not be written.
bool meansNotWritable(int errorNumber);

/// Flushes the folder of path to disk, so that its latest rename survives a power cut. Failures
/// say "Cannot create file …" for path, with the system's cause.
void syncFolderOf(const std::string& path);

/// Writes the parts one after another as the file at path. The new file is written and flushed
/// under a temporary name in the same folder before it takes the name, so the file under that
/// name is always either the old one or the complete new one. Only a regular file that the
/// process could write in place is replaced, and it keeps its permission bits, owner and group
/// as far as the process may set them; a link, a device, a pipe, a socket or a folder under the
/// name is refused and left alone. On failure the temporary file is gone and the error is
/// "Cannot create file …" with the cause.
void writeFileDurably(const std::string& path, std::span<const std::span<const std::uint8_t>> parts);

/// Whether opening a file follows a symbolic link under its name.
enum class Links { follow, refuse };

/// A file opened for reading; failures say "Cannot open file …" with the system's cause.
class InputFile {
public:
    explicit InputFile(const std::string& path, Links links = Links::follow);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const { return m_size; }
    /// Reads up to size bytes at offset; fewer only where the file ends.
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const;

private:
    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}
