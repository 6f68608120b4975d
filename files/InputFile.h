#pragma once

#include "FileDescriptor.h"
#include "StreamBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace files {

/// Whether opening a file follows a symbolic link under its name.
enum class Links { follow, refuse };

/// What a file opened for reading may be: only a regular file, or a pipe or a character device
/// too, which is then read once from start to end.
enum class Kinds { regularOnly, streamsToo };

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
