#pragma once

#include <cstdint>
#include <string>

namespace bench {

/// The stored bytes of a text of this many bytes: Russian prose in Windows-1251 with a few Latin
/// words, punctuation and CR LF line breaks, the same every run.
std::string sampleBytes(std::size_t size);

/// The same text as a window's source field holds it: UTF-8, lines joined by CR LF.
std::string viewText(const std::string& bytes);

/// The same text as a file on a terminal holds it: UTF-8 with LF line breaks.
std::string terminalText(const std::string& bytes);

/// The size of the BMP file that a fresh carrier widened for a text of this many bytes makes.
std::uint64_t carrierFileSize(std::size_t textSize);

}
