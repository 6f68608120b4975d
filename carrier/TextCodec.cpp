/*
 * Converts between a view's text and a carrier's bytes with two codecs, one for Windows-1251 and
 * one that passes bytes through, and rewrites line breaks in two free functions. The Windows-1251
 * codec fills its tables once in its constructor: toText indexes one by byte, and toBytes tries
 * ASCII and two-byte shortcuts before it decodes a character and searches the other. The codecs
 * leave line breaks as they stand, so a caller converts those separately. Both codecs are constant
 * after construction and shared through function-local statics, which keeps the views that toText
 * returns valid.
 */
#include "TextCodec.h"

#include "CarrierMessages.h"
#include "base/Error.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace carrier {

namespace {

    // The characters of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
    constexpr std::array<char32_t, 64> upperHalf {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, //
    };

    char32_t characterOf(std::uint8_t byte)
    {
        if (byte < 0x80)
            return byte;
        if (byte < 0xC0)
            return upperHalf[byte - 0x80];
        // 0xE0 gives 0x0410 + 0x20 = U+0430, the letter а; byteOf undoes the same sum.
        return 0x0410 + (byte - 0xC0);
    }

    // Where a character stands in a text, for messages: lines and columns counted from 1.
    struct Position {
        std::size_t line = 1;
        std::size_t column = 1;
    };

    // Where the character at text[at] stands; the text before it is valid UTF-8, so each byte
    // that is no continuation byte begins a character.
    Position positionOf(std::string_view text, std::size_t at)
    {
        Position position;
        for (std::size_t i = 0; i < at; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte == '\n') {
                ++position.line;
                position.column = 1;
            } else if ((byte & 0xC0) != 0x80) {
                ++position.column;
            }
        }
        return position;
    }

    class Windows1251 : public TextCodec {
    public:
        Windows1251()
        {
            for (int byte = 0; byte < 256; ++byte)
                m_texts[std::size_t(byte)]
                    = byte == 0 ? std::string() : base::encodeUtf8(characterOf(std::uint8_t(byte)));
            for (std::size_t i = 0; i < upperHalf.size(); ++i)
                m_upperHalf[i] = { upperHalf[i], std::uint8_t(0x80 + i) };
            // upperHalf is in byte order, where U+201A comes before U+0453, so the copy is sorted
            // by character for byteOf's binary search.
            std::sort(m_upperHalf.begin(), m_upperHalf.end());
        }

        std::string toBytes(std::string_view text) const override
        {
            std::string bytes;
            bytes.reserve(text.size());
            // Each round stores one byte or throws, and takes at least one byte of text, so the
            // reserved size is enough.
            for (std::size_t at = 0; at < text.size();) {
                const auto lead = static_cast<unsigned char>(text[at]);
                if (lead < 0x80) {
                    if (lead == 0)
                        throw base::Error(unstorable(0, positionOf(text, at), messages::zeroByteReason));
                    bytes += char(lead);
                    ++at;
                    continue;
                }
                // А to п are D0 90 to D0 BF, р to я are D1 80 to D1 8F: most of a Russian text.
                if (at + 1 < text.size()) {
                    const auto next = static_cast<unsigned char>(text[at + 1]);
                    if (lead == 0xD0 && next >= 0x90 && next <= 0xBF) {
                        // For а, D0 B0 gives 0xC0 + 0x20 = 0xE0, the byte that byteOf would give
                        // for U+0430.
                        bytes += char(0xC0 + (next - 0x90));
                        at += 2;
                        continue;
                    }
                    if (lead == 0xD1 && next >= 0x80 && next <= 0x8F) {
                        bytes += char(0xF0 + (next - 0x80));
                        at += 2;
                        continue;
                    }
                }
                const auto [c, length] = base::decodeUtf8(text, at);
                // A length of 0 marks invalid UTF-8. It is tested before c is used; without the
                // throw, at would not move and the loop would not end.
                if (length == 0) {
                    const Position position = positionOf(text, at);
                    throw base::Error(messages::invalidUtf8(position.line, position.column));
                }
                const int byte = byteOf(c);
                if (byte < 0)
                    throw base::Error(unstorable(c, positionOf(text, at), messages::notInWindows1251));
                bytes += char(byte);
                at += length;
            }
            return bytes;
        }

        std::string_view toText(std::uint8_t byte) const override { return m_texts[byte]; }
        // The characters of the bytes 0x80 to 0xBF that lie above U+07FF take 3 bytes.
        std::size_t longestCharacter() const override { return 3; }

    private:
        int byteOf(char32_t c) const
        {
            if (c < 0x80)
                return int(c);
            if (c >= 0x0410 && c <= 0x044F)
                return int(c - 0x0410 + 0xC0);
            // The pair's byte 0 sorts below the stored 0x80 to 0xBF, so the search lands on c's
            // own entry if there is one: U+20AC finds 0x88. Otherwise it lands on the next higher
            // character or the end, hence both tests.
            const auto found
                = std::lower_bound(m_upperHalf.begin(), m_upperHalf.end(), std::pair(c, std::uint8_t(0)));
            return found != m_upperHalf.end() && found->first == c ? found->second : -1;
        }

        // A character that cannot be shown, such as U+009B, which a terminal takes for the start
        // of a control sequence, is named by its code alone.
        static std::string unstorable(char32_t c, const Position& position, const char* reason)
        {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            const std::string shown
                = base::isPrintable(c) ? "\"" + base::encodeUtf8(c) + "\" (" + code + ")" : std::string(code);
            return messages::unstorableCharacter(shown, position.line, position.column, reason);
        }

        std::array<std::string, 256> m_texts;
        std::array<std::pair<char32_t, std::uint8_t>, 64> m_upperHalf;
    };

    // Keeps a table of the 256 byte values because toText returns a view, which needs storage that
    // outlives the call. Byte 0 has a one-byte text here, where Windows1251 gives an empty one.
    class RawBytes : public TextCodec {
    public:
        RawBytes()
        {
            for (int byte = 0; byte < 256; ++byte)
                m_texts[std::size_t(byte)] = char(byte);
        }
        std::string toBytes(std::string_view text) const override { return std::string(text); }
        std::string takeBytes(std::string text) const override { return text; }
        std::string_view toText(std::uint8_t byte) const override { return { &m_texts[byte], 1 }; }
        std::size_t longestCharacter() const override { return 1; }

    private:
        std::array<char, 256> m_texts;
    };

}

const TextCodec& windows1251()
{
    static const Windows1251 codec;
    return codec;
}

const TextCodec& rawBytes()
{
    static const RawBytes codec;
    return codec;
}

std::string toCarrierLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + std::size_t(std::count(text.begin(), text.end(), '\n')));
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t lineFeed = std::min(text.find('\n', from), text.size());
        out.append(text, from, lineFeed - from);
        if (lineFeed == text.size())
            break;
        // The test reads the input, not out, so a CR LF that was there stays single: "a\nb\r\n"
        // becomes "a\r\nb\r\n".
        if (lineFeed == 0 || text[lineFeed - 1] != '\r')
            out += '\r';
        out += '\n';
        from = lineFeed + 1;
    }
    return out;
}

void toViewLineBreaks(std::string& text, LoneCarriageReturn loneCarriageReturn, bool& afterCarriageReturn)
{
    const char lone = loneCarriageReturn == LoneCarriageReturn::lineBreak ? '\n' : '\r';
    // out is where the next byte goes and at is the next byte to read; out never passes at, so
    // writing in place destroys nothing still unread.
    std::size_t out = 0;
    std::size_t at = 0;
    // The CR that ended the piece before was already written as an LF, so this LF would be a
    // second break.
    if (afterCarriageReturn && !text.empty() && text[0] == '\n')
        at = 1;
    afterCarriageReturn = false;
    while (at < text.size()) {
        const auto* found = static_cast<const char*>(std::memchr(text.data() + at, '\r', text.size() - at));
        const std::size_t end = found ? std::size_t(found - text.data()) : text.size();
        if (out != at)
            std::memmove(text.data() + out, text.data() + at, end - at);
        out += end - at;
        at = end;
        if (!found)
            break;
        ++at;
        if (at < text.size() && text[at] == '\n') {
            text[out++] = '\n';
            ++at;
        } else {
            text[out++] = lone;
            // Set only when the piece's last byte is a CR that went out as an LF. A kept CR leaves
            // the flag false, so the next piece's LF is not dropped.
            afterCarriageReturn = at == text.size() && loneCarriageReturn == LoneCarriageReturn::lineBreak;
        }
    }
    text.resize(out);
}

}
