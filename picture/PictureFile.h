#pragma once

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureFacts.h"

#include <span>
#include <string>

namespace picture {

/// The picture formats a cover may come in, told apart by the file's first bytes.
enum class PictureFormat { bmp, png, jpeg, unknown };

PictureFormat pictureFormatOf(const ByteSource& source);

/// Reads a cover picture, BMP, PNG or JPEG by its signature, into a bitmap in the carrier's
/// layout: 24 bits a pixel, or 32 with an alpha mask for a PNG that records transparency. name
/// stands for the source in messages. A BMP file is read as decodeBmp reads it, with its
/// messages; a PNG or JPEG file that cannot be read whole is refused with "Cannot read the PNG
/// picture "name": cause". An empty source and a source of any other format are refused too.
Bitmap decodePicture(const ByteSource& source, const std::string& name);
Bitmap decodePicture(std::span<const std::uint8_t> bytes, const std::string& name);

/// Pixels 0 to width - 1 of row y of a carrier picture, BMP or PNG by its signature, as
/// decodeBmpRow and decodePngRow read them: a bitmap of at most width by y + 1 pixels whose rows
/// above y are black. Anything but a PNG file is read as a BMP file, with the BMP reader's
/// messages; a PNG file's name the messages as decodePicture's do.
Bitmap decodePictureRow(const ByteSource& source, const std::string& name, int y, int width);

/// What a picture file's headers say, BMP, PNG or JPEG by its signature. Anything else is read as
/// a BMP file, with the BMP reader's messages.
PictureFacts describePicture(const ByteSource& source, const std::string& name);

}
