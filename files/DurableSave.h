#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace files {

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

/// Where a save's writer hands the file's bytes, in order, a piece at a time. A failure to write
/// them throws the save's "Cannot create file …".
using SaveSink = std::function<void(std::span<const std::uint8_t> bytes)>;

/// Saves as writeFileDurably does the file whose bytes write hands to the sink as it makes
/// them, so that a file made in pieces is never held whole. write is called again, to hand over
/// the same bytes once more, where a first try of the save could not give its unnamed file a
/// name. An error that write throws ends the save as a failed write does: the temporary file is
/// gone and the file under the name is untouched.
[[nodiscard]] std::string streamFileDurably(const std::string& path,
    const std::function<void(const SaveSink& sink)>& write, const std::string& attributesOf = {});

}
