#include "carrier/TextCodec.h"

#include "ErrorOf.h"
#include "base/Error.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// What glibc's iconv makes of one Windows-1251 byte, or an empty string where it has no character.
std::string iconvText(std::uint8_t byte)
{
    iconv_t converter = ::iconv_open("UTF-8", "CP1251");
    if (converter == iconv_t(-1))
        return "no converter";
    char in[1] = { char(byte) };
    char out[8] = {};
    char* inPointer = in;
    char* outPointer = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t result = ::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    ::iconv_close(converter);
    return result == std::size_t(-1) ? std::string() : std::string(out, sizeof out - outLeft);
}

std::string refusal(std::string_view text)
{
    return errorOf([&] { carrier::windows1251().toBytes(text); });
}

}

TEST(Windows1251, AgreesWithIconvOnEveryByte)
{
    for (int byte = 1; byte < 256; ++byte) {
        const std::string expected = iconvText(std::uint8_t(byte));
        const std::string_view ours = carrier::windows1251().toText(std::uint8_t(byte));
        if (expected.empty()) {
            // iconv leaves only 0x98 undefined; it stands for U+0098 here.
            EXPECT_EQ(byte, 0x98);
            EXPECT_EQ(ours, "\xC2\x98");
        } else {
            EXPECT_EQ(ours, expected) << "byte " << byte;
        }
        EXPECT_EQ(carrier::windows1251().toBytes(ours), std::string(1, char(byte))) << "byte " << byte;
    }
}

TEST(Windows1251, DropsZeroBytesOnTheWayOut)
{
    EXPECT_EQ(carrier::windows1251().toText(0), "");
    EXPECT_EQ(carrier::rawBytes().toText(0), std::string(1, '\0'));
}

TEST(Windows1251, StoresTheWindowsFirstLineAsSixteenBytes)
{
    EXPECT_EQ(carrier::windows1251().toBytes("Исходный текст\r\n"),
        "\xC8\xF1\xF5\xEE\xE4\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2\r\n");
}

TEST(Windows1251, RefusesWhatItCannotStoreAndSaysWhere)
{
    EXPECT_EQ(refusal("ab\ncd😀"),
        "The character \"😀\" (U+1F600) at line 2, column 3 cannot be stored: Windows-1251 has no such "
        "character");
    EXPECT_EQ(refusal("Ω"),
        "The character \"Ω\" (U+03A9) at line 1, column 1 cannot be stored: Windows-1251 has no such "
        "character");
    // A character that cannot be shown is named by its code alone, so that no message carries it.
    EXPECT_EQ(refusal("a\xE2\x80\xAE"),
        "The character U+202E at line 1, column 2 cannot be stored: Windows-1251 has no such character");
    EXPECT_EQ(refusal("\x1B\xC2\x9B"),
        "The character U+009B at line 1, column 2 cannot be stored: Windows-1251 has no such character");
    // A zero byte would be stored and then dropped on the way out.
    EXPECT_EQ(refusal(std::string("a\nb\0", 4)),
        "The character U+0000 at line 2, column 2 cannot be stored: a zero byte does not come back as text");
    EXPECT_EQ(carrier::rawBytes().toBytes(std::string("\0", 1)), std::string("\0", 1));
    EXPECT_EQ(refusal("ok\xC3"), "The text is not valid UTF-8 at line 1, column 3");
    EXPECT_EQ(refusal("\xC0\xAF"), "The text is not valid UTF-8 at line 1, column 1") << "an overlong form";
    EXPECT_EQ(refusal("\xED\xA0\x80"), "The text is not valid UTF-8 at line 1, column 1") << "a surrogate";
}
