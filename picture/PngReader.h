#pragma once

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureFacts.h"

#include <string>

namespace picture {

/// Each PNG sample as stored, 16-bit samples narrowed to the nearest 8-bit value; no gamma or
/// colour correction.
Bitmap decodePng(const ByteSource& source, const std::string& name);
/// Pixels 0 to width - 1 of row y, in decodePng's layout: a bitmap of at most width by y + 1
/// pixels, cut to the picture's size, whose rows above y are black. A file that is not
/// interlaced is decompressed up to row y and no further, so the rest of it is never read; an
/// interlaced one holds each row in pieces across the whole file and is decompressed whole. The
/// CRC of the chunk that holds row y's last byte is checked too, as libpng checks those before.
Bitmap decodePngRow(const ByteSource& source, const std::string& name, int y, int width);
/// What a PNG file's headers say, read without decoding its pixels. A file whose headers cannot be
/// read is refused as decodePng refuses it.
PictureFacts describePng(const ByteSource& source, const std::string& name);

}
