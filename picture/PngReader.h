#pragma once

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureFacts.h"

#include <string>

namespace platform {

/// Each PNG sample as stored, 16-bit samples narrowed to the nearest 8-bit value; no gamma or
/// colour correction.
Bitmap decodePng(const ByteSource& source, const std::string& name);
/// What a PNG file's headers say, read without decoding its pixels. A file whose headers cannot be
/// read is refused as decodePng refuses it.
PictureFacts describePng(const ByteSource& source, const std::string& name);

}
