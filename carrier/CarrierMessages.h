#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The commands' own texts: a text that does not fit a carrier, and a character that cannot be
// stored.
namespace carrier::messages {

/// HOW_LONG is a number of bytes, or "more than N" for a stream that was cut off.
std::string textTooLong(const std::string& howLong, std::int64_t longest);
std::string carrierTooLarge(std::int64_t width, std::int64_t height, std::uint64_t mostPixels);
/// A carrier file named for a format that would change the text's colours.
std::string lossyCarrierName(const std::string& name);
/// A command's fault: it asked for more character pixels than its carrier has.
std::string characterPixelsOutside(std::int64_t count, std::int64_t capacity);
/// Lines and columns are counted from 1.
std::string invalidUtf8(std::size_t line, std::size_t column);
/// SHOWN is the character as a message shows it, such as "\"€\" (U+20AC)" or "U+009B".
std::string unstorableCharacter(
    const std::string& shown, std::size_t line, std::size_t column, const std::string& reason);
inline constexpr const char* zeroByteReason = "a zero byte does not come back as text";
inline constexpr const char* notInWindows1251 = "Windows-1251 has no such character";

}
