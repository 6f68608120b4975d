#pragma once

#include "CarrierLayout.h"
#include "picture/Bitmap.h"
#include "picture/BmpReader.h"
#include "picture/ByteSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace carrier {

/// A carrier's text as a decode reads it: the length pixel, and the character pixels' bytes
/// read a window at a time as the command walks them, so that a reader need not hold the whole
/// data row.
class TextCharacters {
public:
    virtual ~TextCharacters() = default;
    /// As getLength: the length pixel's colour as a signed number, -1 where there is none.
    virtual std::int32_t length() const = 0;
    /// How many character pixels the carrier has.
    virtual std::int64_t capacity() const = 0;
    /// How many of the data row's leading pixels the file holds whole: column 0, the length
    /// pixel, then the characters' pixels. A file cut short holds fewer than its row's width, and
    /// the pixels it lacks read as black; a carrier in memory holds its whole row.
    virtual std::int64_t pixelsHeld() const = 0;
    /// How many of the character pixels the file holds, at most the capacity.
    std::int64_t charactersHeld() const
    {
        return std::clamp<std::int64_t>(pixelsHeld() - (lengthPixelX + 1), 0, capacity());
    }
    /// Whether the file holds the length pixel, so that length() is the stored length.
    bool holdsLength() const { return pixelsHeld() > lengthPixelX; }
    /// The bytes of characters first to first + bytes.size() - 1, which all lie inside the
    /// carrier (first counts from 1).
    virtual void read(std::int32_t first, std::span<std::uint8_t> bytes) = 0;
    /// Reads what the picture's reader reads after the characters, once they are all read: a
    /// PNG file's data row to its end, so that a damaged file is refused, whatever part of the
    /// row the text takes, as a read of the row whole refuses it.
    virtual void finish() { }
    /// Whether everything that could refuse the file, short of a read error, was checked before
    /// the first character is read, so that a view may print each character as it comes and never
    /// be left with half a text that a later check refuses. A PNG file's data row is checked as
    /// it is inflated, but for that of a long carrier that encode wrote, which is checked first.
    virtual bool checkedBeforeRead() const { return false; }
};

/// The characters of a carrier held whole in memory, which must outlive them.
std::unique_ptr<TextCharacters> charactersOf(picture::Bitmap& carrier);

/// A window of 768 KiB of 24-bit pixels: as few reads as a large window, in a small part of
/// the memory that a long text's output takes.
inline constexpr std::size_t defaultWindowPixels = std::size_t(1) << 18;

/// The characters of a carrier picture, BMP or PNG, as readTextPart finds them. An uncompressed
/// BMP file whose pixels a bitmap holds byte for byte is read from the source a window of
/// windowPixels pixels at a time, and so costs a window of memory however long its text is; the
/// source must then outlive the characters. Any other picture is read as readTextPart reads it.
std::unique_ptr<TextCharacters> readTextCharacters(const picture::ByteSource& source, const std::string& name,
    std::size_t windowPixels = defaultWindowPixels);
/// The same, of the file at path, which the characters keep open; messages name it by its path.
std::unique_ptr<TextCharacters> loadTextCharacters(
    const std::string& path, files::Links links = files::Links::follow);

}
