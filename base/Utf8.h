#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace base {

/// Decodes one UTF-8 sequence at text[at]: the character and its length in bytes, or a length of 0
/// for a malformed sequence (overlong forms, surrogates and values past U+10FFFF too).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at);

/// The UTF-8 bytes of a character.
std::string encodeUtf8(char32_t c);

/// Whether a character may stand in a message as itself: false for control characters and for
/// invisible ones that change how the text around them is shown (format characters such as the
/// direction marks, line and paragraph separators), and for private-use and non-characters.
bool isPrintable(char32_t c);

}
