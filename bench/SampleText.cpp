/*
 * Generates repeatable sample prose as Windows-1251 bytes and converts such bytes to the UTF-8
 * forms that the benchmarks feed in or compare with. The two conversions go byte by byte and
 * differ only in whether the CR of a CR LF pair is kept. The carrier's file size is computed from
 * its layout, without making a picture.
 */
#include "SampleText.h"

#include "carrier/CarrierLayout.h"
#include "carrier/TextCodec.h"

#include <algorithm>
#include <array>
#include <vector>

namespace bench {

namespace {

    // Words of a book chapter, with the Windows-1251 letters outside the Cyrillic block too.
    constexpr std::array words {
        "и",
        "в",
        "не",
        "он",
        "она",
        "на",
        "что",
        "с",
        "как",
        "сказал",
        "ответила",
        "дом",
        "день",
        "ночь",
        "ветер",
        "город",
        "река",
        "свет",
        "снег",
        "книга",
        "глава",
        "слово",
        "дорога",
        "ещё",
        "её",
        "Тальвика",
        "текст",
        "письмо",
        "№",
        "—",
        "«тихо»",
        "Ёлка",
        "the",
        "river",
        "Moscow",
        "1913",
        "€",
        "…",
    };

    // An xorshift generator. The state must never be zero, because zero would only yield zeros,
    // and below must not be zero, as it is the divisor.
    class Random {
    public:
        std::uint32_t next(std::uint32_t below)
        {
            m_state ^= m_state << 13;
            m_state ^= m_state >> 7;
            m_state ^= m_state << 17;
            return std::uint32_t(m_state % below);
        }

    private:
        std::uint64_t m_state = 0x9E3779B97F4A7C15;
    };

}

std::string sampleBytes(std::size_t size)
{
    std::vector<std::string> stored;
    for (const char* word : words)
        stored.push_back(carrier::windows1251().toBytes(word));

    // A new generator with the same seed for each call, so a shorter text is a prefix of a longer
    // one.
    Random random;
    std::string bytes;
    // The loop can pass size by one word, its mark and a line break; the spare bytes hold that
    // without reallocating.
    bytes.reserve(size + 64);
    std::size_t lineStart = 0;
    while (bytes.size() < size) {
        bytes += stored[random.next(std::uint32_t(stored.size()))];
        const std::uint32_t mark = random.next(16);
        if (mark == 0)
            bytes += '.';
        else if (mark == 1)
            bytes += ',';
        // The limit is drawn again after each word, from 60 to 89: a line of 60 bytes never ends
        // here, one of 90 always does.
        if (bytes.size() - lineStart > 60 + random.next(30)) {
            bytes += "\r\n";
            lineStart = bytes.size();
        } else {
            bytes += ' ';
        }
    }
    // The cut may fall inside a CR LF pair and leave a lone CR as the last byte.
    bytes.resize(size);
    return bytes;
}

std::string viewText(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        text += carrier::windows1251().toText(std::uint8_t(byte));
    return text;
}

std::string terminalText(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before LF is dropped; a lone one, even at the very end, is kept.
        const bool lineBreak = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (!lineBreak)
            text += carrier::windows1251().toText(std::uint8_t(bytes[i]));
    }
    return text;
}

std::uint64_t carrierFileSize(std::size_t textSize)
{
    // Short texts leave the width at freshWidth; longer ones widen the picture while its height
    // stays the same.
    const std::int64_t width
        = std::max<std::int64_t>(carrier::freshWidth, carrier::widthFor(std::int64_t(textSize)));
    return 54 + picture::Bitmap::strideFor(int(width), 24) * std::uint64_t(carrier::freshHeight);
}

}
