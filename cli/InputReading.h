#pragma once

#include "carrier/TextCodec.h"
#include "picture/ByteSource.h"

#include <functional>
#include <string>
#include <string_view>

namespace cli {

/// The text to encode from a file, or from standard input for "-", as the carrier's text:
/// in text mode a leading byte order mark goes and every line break becomes CR LF. A text that
/// could never fit a carrier is refused before it is read to its end: a file by its size, a
/// stream once it has passed the longest text that fits.
std::string readText(const std::string& file, const carrier::TextCodec& codec, bool raw);

/// Terminal text to carrier text: a leading byte order mark goes, and every line break, LF or
/// CR LF, becomes CR LF. A CR on its own stays a CR, as the terminal gave it.
std::string toCarrierLines(std::string_view text);

/// How a file named on the command line is named in messages: "-" is "standard input".
std::string displayName(const std::string& name);

/// How a picture named on the command line is named at the front of a message: "-" as standard
/// input, any other name in quotes.
std::string shownPictureName(const std::string& name);

/// Whether the name on the command line is read once through rather than by offsets: "-", a pipe
/// (as the shell's <(…) gives) or a character device (as /dev/stdin can be).
bool isStream(const std::string& name);

/// Opens the picture named on the command line, or standard input for "-", and hands it to use.
/// A picture from a pipe or a character device is read into memory first, as far as a picture
/// may be long, because a BMP file is read out of order; a folder or a socket is refused. An
/// error that does not name the picture gets its name in front.
void withPicture(const std::string& name, const std::function<void(const picture::ByteSource&)>& use);

/// Runs the action; an error from it that does not name the picture gets the picture's name in
/// front: "cover.bmp": Bitmap image is not valid.
void namingThePicture(const std::string& name, const std::function<void()>& action);

}
