#pragma once

#include "FileDescriptor.h"
#include "MemoryRelease.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace files {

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

/// Flushes the folder of path to disk, so that its latest rename survives a power cut. A failure
/// says that the file has its new name and only the flush failed, with the system's cause. A folder
/// that may be written but not read cannot be opened to flush; the file system that holds the file
/// at path is flushed instead.
void syncFolderOf(const std::string& path);

/// Writes the parts one after another as the file at path. The new file is written and flushed
/// under a temporary name in the same folder before it takes the name, so the file under that
/// name is always either the old one or the complete new one. Only a regular file that the
/// process could write in place is replaced, and it keeps its permission bits, owner, group and
/// access control list as far as the process may set them; a link, a device, a pipe, a socket or
/// a folder under the name is refused and left alone. Where nothing stands under the name, the new
/// file takes those attributes from the regular file attributesOf when there is one, and
/// otherwise is created with 0666 less the umask. On failure before the rename the temporary file
/// is gone and the error is "Cannot create file …" with the cause; a failure after it says where
/// each file is. Returns a note for the user where the save succeeded but left a second name
/// behind, which the next save removes; empty where it left none.
[[nodiscard]] std::string writeFileDurably(const std::string& path,
    std::span<const std::span<const std::uint8_t>> parts, const std::string& attributesOf = {});

/// The name that a save's file carries in its folder while it is written, when the save is to a
/// file called name: ".NAME.talvika-save." and 16 hex digits worked out from the name, so that a
/// later save finds what a killed one left without reading the folder. Slot 0 is used unless
/// another save to the same name runs at the same time; there are slots 0 to 3. A name too long to
/// repeat whole is cut, so the temporary name never passes 255 bytes.
std::string temporaryNameOf(const std::string& name, int slot);

/// Why what stands under path, looked at without following a link, is no regular file; empty when
/// nothing or a regular file stands there.
std::string whyNotRegular(const std::string& path);

/// Whether opening a file follows a symbolic link under its name.
enum class Links { follow, refuse };

/// What a file opened for reading may be: only a regular file, or a pipe or a character device
/// too, which is then read once from start to end.
enum class Kinds { regularOnly, streamsToo };

/// Bytes read from a stream, in a buffer that grows by doubling without being filled first.
class StreamBytes {
public:
    std::span<const std::uint8_t> bytes() const { return { m_data.get(), m_size }; }
    std::string_view text() const { return { reinterpret_cast<const char*>(m_data.get()), m_size }; }
    std::size_t size() const { return m_size; }

private:
    friend class InputFile;
    std::unique_ptr<std::uint8_t[], MemoryRelease> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

/// A file opened for reading; failures say "Cannot open file …" with the system's cause. A folder,
/// a socket and, unless asked for, a pipe or a device are refused, each with its own cause.
class InputFile {
public:
    explicit InputFile(
        const std::string& path, Links links = Links::follow, Kinds kinds = Kinds::regularOnly);
    /// Standard input, called name in messages: a regular file, or anything else read as a stream.
    static InputFile standardInput(const std::string& name);

    /// Whether the file is read as a stream rather than at offsets.
    bool isStream() const { return m_stream; }
    /// The size of a regular file.
    std::uint64_t size() const { return m_size; }
    /// Reads up to size bytes at offset of a regular file; fewer only where the file ends.
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const;
    /// How many bytes in all an input needs, as far as its first bytes tell; nothing until they do.
    using NeededBytes = std::function<std::optional<std::uint64_t>(std::span<const std::uint8_t> start)>;
    /// Reads on to the end of the file, or to one byte past limit, whichever comes first; so a
    /// result longer than limit means the input is longer. sizeHint is what the file is expected
    /// to hold, so that a regular file is read in one piece. Where needed tells, after a read,
    /// that the input needs fewer bytes than that, reading stops once it has them.
    StreamBytes readAtMost(
        std::uint64_t limit, std::uint64_t sizeHint = 0, const NeededBytes& needed = {}) const;

private:
    InputFile(std::string path, FileDescriptor file) : m_path(std::move(path)), m_file(std::move(file)) { }
    void takeKind(Kinds kinds, bool socketsToo = false);

    std::string m_path;
    FileDescriptor m_file;
    bool m_stream = false;
    std::uint64_t m_size = 0;
};

}
