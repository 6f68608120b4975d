/*
 * Converts between UTF-8 bytes and code points, and judges which code points a message may show.
 * decodeUtf8 takes the length from the lead byte, gathers six bits from each continuation byte and
 * then checks the value; encodeUtf8 splits a value the opposite way.
 */
#include "Utf8.h"

namespace base {

std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at)
{
    // The caller keeps at below text.size(); nothing here checks it.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t c;
    char32_t minimum;
    if (lead < 0x80)
        return { lead, 1 };
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return { 0, 0 };
    }
    // A sequence cut off by the end of the text is refused before a byte past it is read.
    if (at + length > text.size())
        return { 0, 0 };
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return { 0, 0 };
        // For D0 A2, 0x10 shifted by six is 0x400, and 0x22 joins it to give U+0422.
        c = (c << 6) | (next & 0x3F);
    }
    // C0 AF carries 0x2F, below the two-byte minimum of 0x80, so it is refused as overlong.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return { 0, 0 };
    return { c, length };
}

std::string encodeUtf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

bool isPrintable(char32_t c)
{
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // Unicode's format characters (category Cf) and the two separators (Zl, Zp).
    const bool format = c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF
        || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
    const bool privateUse = (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
    // The mask ignores the lowest bit and the plane, so U+FFFE, U+FFFF and U+1FFFF all match.
    const bool nonCharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    return !control && !format && !privateUse && !nonCharacter;
}

}
