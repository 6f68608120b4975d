#pragma once

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureFacts.h"

#include <string>

namespace picture {

/// The pixels exactly as libjpeg-turbo's default decoding gives them, as RGB.
Bitmap decodeJpeg(const ByteSource& source, const std::string& name);
/// What a JPEG file's headers say, read without decoding its pixels. A file whose headers cannot
/// be read is refused as decodeJpeg refuses it.
PictureFacts describeJpeg(const ByteSource& source, const std::string& name);

}
