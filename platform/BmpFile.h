#pragma once

#include "Bitmap.h"
#include "FileSystem.h"
#include "PictureFacts.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform {

/// Where a BMP file's bytes come from: a file on disk or bytes in memory.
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
    explicit FileSource(const std::string& path, Links links = Links::follow);
    std::uint64_t size() const override { return m_file.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override;

private:
    InputFile m_file;
};

/// Reads a BMP picture. An empty source gives a 0 × 0 bitmap. Pixels that a short pixel array
/// does not supply are black. Errors: "Bitmap image is not valid" for what is not a BMP file or
/// what it cannot read, "Stream read error" when the source ends inside the headers, colour masks
/// or colour table.
Bitmap decodeBmp(const ByteSource& source);
Bitmap decodeBmp(std::span<const std::uint8_t> bytes);

/// Reads pixels 0 to width - 1 of row y of a BMP picture, and no other pixel: a bitmap of at most
/// width by y + 1 pixels, cut to the picture's size, whose rows above y are black. Uncompressed
/// files are read at that row alone; run-length data is decoded up to that row. The headers are
/// checked and files refused exactly as decodeBmp does.
Bitmap decodeBmpRow(const ByteSource& source, int y, int width);

/// What a BMP file's headers say, read without its pixels. An empty source is described as a
/// picture of 0 × 0 pixels, as decodeBmp reads it. Errors as decodeBmp's for the headers.
PictureFacts describeBmp(const ByteSource& source);

/// Loads the BMP file at path; adds "Cannot open file …" to the errors above.
Bitmap loadBmpFile(const std::string& path, Links links = Links::follow);

/// The complete file header and information header that precede a bitmap's pixel array.
std::vector<std::uint8_t> bmpHeaders(const Bitmap& bitmap);

/// The header a picture converted from another format is saved with: the plain 40-byte header for
/// 24 bits a pixel, or for 32 bits with an alpha mask the 108-byte version 4 header with the masks
/// of blue, green, red and alpha bytes in that order. Resolutions are in pixels per metre, 0 where
/// the picture gives none.
SavedHeader convertedHeader(bool withAlpha, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre);

/// Saves the bitmap as a BMP file, durably and replacing the file at path. A 0 × 0 bitmap gives
/// an empty file. Failures say "Cannot create file …" with the system's cause.
void saveBmpFile(const Bitmap& bitmap, const std::string& path);

}
