#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

/// Where a floor's buffer lies: in ordinary pages, or in transparent huge pages as a large
/// carrier's pixels do.
enum class Pages { ordinary, huge };

/// The least a durable save of a file this size can cost: a new buffer filled, one write of it
/// into the file at path, replacing what was there, and an fsync.
void fillWriteSync(const std::string& path, std::uint64_t size, Pages pages);

/// The least a load can cost: the whole file read into a new buffer in one go. Returns the
/// number of bytes read.
std::uint64_t readWhole(const std::string& path, Pages pages);

/// The least that reading a text from a 24-bit carrier can cost: its pixels read with pread in
/// pieces of a bounded size from offset on, and the red byte of each kept in a string reserved
/// for them. Returns the number of bytes kept.
std::size_t readRedBytes(const std::string& path, std::uint64_t offset, std::size_t pixels);

/// A folder for the benchmarks' files, removed with everything in it at exit. It is made
/// under $TALVIKA_BENCH_FOLDER, or under the current folder, so that it lies on the disk
/// the build is on.
const std::string& benchFolder();

}
