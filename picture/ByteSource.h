#pragma once

#include "files/InputFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace picture {

/// Where a picture file's bytes come from: a file on disk or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    /// Reads up to size bytes at offset; fewer only where the source ends.
    virtual std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const = 0;
};

/// Bytes in memory as a byte source.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override;

private:
    std::span<const std::uint8_t> m_bytes;
};

/// A file on disk as a byte source, read through pread: never mapped, so that a program that cuts
/// the file short cannot crash this one.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path, files::Links links = files::Links::follow);
    /// A regular file that is open already.
    explicit FileSource(files::InputFile file) : m_file(std::move(file)) { }
    std::uint64_t size() const override { return m_file.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override;

private:
    files::InputFile m_file;
};

}
