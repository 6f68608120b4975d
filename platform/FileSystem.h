#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace platform {

/// The system calls behind saving and loading. Tests replace them to inject faults such as a
/// disk that fills up in the middle of a save, a folder that refuses new files, or a file that
/// vanishes before it is opened.
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
    int (*fsync)(int fd);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*rename)(const char* from, const char* to);
};

SystemCalls& systemCalls();

/// The folder of the running program file, ending in "/".
std::string programFolder();

/// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string folderOf(const std::string& path);

/// Moves a file to a new name unless a file of that name exists. Nothing is reported; a rename
/// that cannot be done leaves both names as they were. Returns whether the file moved.
bool renameNoReplace(const std::string& from, const std::string& to) noexcept;

/// Writes the parts one after another as the file at path, replacing it. The new file is written
/// and flushed to disk under a temporary name in the same folder before it takes the name, so the
/// file under that name is always either the old one or the complete new one. On failure the
/// temporary file is gone and the error is "Cannot create file …" with the system's cause.
void writeFileDurably(const std::string& path, std::span<const std::span<const std::uint8_t>> parts);

/// A file opened for reading; failures say "Cannot open file …" with the system's cause.
class InputFile {
public:
    explicit InputFile(const std::string& path);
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
