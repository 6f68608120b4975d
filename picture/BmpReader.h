#pragma once

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureFacts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace picture {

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

/// Where row y of an uncompressed BMP picture lies in its file, for a file whose pixels a bitmap
/// holds byte for byte: a reader may then take the row's pixels from the file a piece at a time,
/// as decodeBmpRow would read them. Absent for any other file and for a row the picture lacks.
/// The headers are checked and files refused exactly as decodeBmp does.
struct StoredRow {
    std::uint64_t offset = 0;
    int width = 0;
    Bitmap::Format format;
};
std::optional<StoredRow> findStoredBmpRow(const ByteSource& source, int y);

/// How many of the leading pixels of row y a BMP file holds: the row's width, unless the file
/// ends before the row does, as a file cut short does; the pixels it lacks read as black. None
/// for an empty file or a row the picture lacks. The headers are checked and files refused
/// exactly as decodeBmp does.
std::int64_t heldPixelsOfBmpRow(const ByteSource& source, int y);

/// Where a BMP file's pixel data end, as the headers at its start give them: the pixel offset
/// plus rows times row size, or for run-length data, which give no size, the most that an
/// encoder writes. The reader uses no byte past it, so a stream need not be read further. Absent
/// where the bytes are no BMP file or do not hold the headers yet; where the reader refuses the
/// headers, the bytes there are, which it refuses as they are.
std::optional<std::uint64_t> bmpDataEnd(std::span<const std::uint8_t> start);

/// What a BMP file's headers say, read without its pixels. An empty source is described as a
/// picture of 0 × 0 pixels, as decodeBmp reads it. Errors as decodeBmp's for the headers.
PictureFacts describeBmp(const ByteSource& source);

/// Loads the BMP file at path; adds "Cannot open file …" to the errors above.
Bitmap loadBmpFile(const std::string& path, files::Links links = files::Links::follow);

}
