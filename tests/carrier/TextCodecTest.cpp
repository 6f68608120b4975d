/*
 * Checks how carrier bytes become UTF-8 text and back, and how line breaks change between the
 * carrier and its two views. The Windows-1251 codec is compared byte by byte with iconv as an
 * independent reference, and text that has no stored form is checked through the exact message of
 * its error. The parameterised tables hold one input a row with its expected results, so a new
 * case is a new row. View line breaks are converted in place, with a flag that the caller carries
 * from one piece to the next.
 */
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
    // The text returned is not empty, so a missing converter fails the comparison instead of
    // passing for a byte without a character.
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
    // iconv lowers outLeft by what it writes: for 0xC0 it writes D0 90, outLeft falls from 8 to 6,
    // and two bytes are taken.
    return result == std::size_t(-1) ? std::string() : std::string(out, sizeof out - outLeft);
}

std::string refusal(std::string_view text)
{
    return errorOf([&] { carrier::windows1251().toBytes(text); });
}

}

TEST(Windows1251, AgreesWithIconvOnEveryByte)
{
    // Zero has a test of its own, since the codec gives no text for it. The counter is an int
    // because a std::uint8_t would wrap before it reached 256.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string expected = iconvText(std::uint8_t(byte));
        // The view is read again after this statement, so the text behind it has to outlive the
        // call.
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
    // The length is given because a plain "\0" literal would compare as an empty string.
    EXPECT_EQ(carrier::rawBytes().toText(0), std::string(1, '\0'));
    EXPECT_EQ(carrier::rawBytes().toBytes(std::string(1, '\0')), std::string(1, '\0'));
}

TEST(Windows1251, StoresTheWindowsFirstLineAsSixteenBytes)
{
    // Thirteen Cyrillic letters of two UTF-8 bytes each shrink to one byte each; with the space,
    // CR and LF that makes 16.
    EXPECT_EQ(carrier::windows1251().toBytes("Исходный текст\r\n"),
        "\xC8\xF1\xF5\xEE\xE4\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2\r\n");
}

struct Refusal {
    const char* name;
    // A std::string rather than a C string, so that a row can hold a zero byte.
    std::string text;
    std::string message;
};

// Rows are named in test output by their names alone.
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class Refusals : public testing::TestWithParam<Refusal> { };

TEST_P(Refusals, SayWhatCannotBeStoredAndWhere) { EXPECT_EQ(refusal(GetParam().text), GetParam().message); }

const char* const noSuchCharacter = " cannot be stored: Windows-1251 has no such character";

// Lines and columns count from 1. The last three rows are malformed UTF-8: a lead byte with
// nothing after it, "/" spelt in two bytes, and the surrogate U+D800.
INSTANTIATE_TEST_SUITE_P(Windows1251, Refusals,
    testing::Values(Refusal { "EmojiOnTheSecondLine", "ab\ncd😀",
                        std::string("The character \"😀\" (U+1F600) at line 2, column 3") + noSuchCharacter },
        Refusal { "GreekLetter", "Ω",
            std::string("The character \"Ω\" (U+03A9) at line 1, column 1") + noSuchCharacter },
        // A character that cannot be shown is named by its code alone, so that no message carries it.
        Refusal { "FormatCharacter", "a\xE2\x80\xAE",
            std::string("The character U+202E at line 1, column 2") + noSuchCharacter },
        Refusal { "ControlCharacter", "\x1B\xC2\x9B",
            std::string("The character U+009B at line 1, column 2") + noSuchCharacter },
        // The first character past ASCII is no byte's: 0x80 is Ђ.
        Refusal { "FirstPastAscii", "\xC2\x80",
            std::string("The character U+0080 at line 1, column 1") + noSuchCharacter },
        // A zero byte would be stored and then dropped on the way out.
        Refusal { "ZeroByte", std::string("a\nb\0", 4),
            "The character U+0000 at line 2, column 2 cannot be stored: a zero byte does not come back as "
            "text" },
        Refusal { "CutSequence", "ok\xC3", "The text is not valid UTF-8 at line 1, column 3" },
        Refusal { "OverlongForm", "\xC0\xAF", "The text is not valid UTF-8 at line 1, column 1" },
        Refusal { "Surrogate", "\xED\xA0\x80", "The text is not valid UTF-8 at line 1, column 1" }),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

struct LineBreaks {
    const char* name;
    std::string carrier;
    std::string window;
    std::string terminal;
};

void PrintTo(const LineBreaks& row, std::ostream* out) { *out << row.name; }

class LineBreakRule : public testing::TestWithParam<LineBreaks> { };

// The window makes every CR a line break; the terminal keeps a CR on its own.
TEST_P(LineBreakRule, CarrierTextInEachView)
{
    for (const auto& [lone, expected] :
        { std::pair { carrier::LoneCarriageReturn::lineBreak, GetParam().window },
            std::pair { carrier::LoneCarriageReturn::kept, GetParam().terminal } }) {
        // A fresh copy for each view, as the conversion overwrites its text.
        std::string text = GetParam().carrier;
        bool afterCarriageReturn = false;
        carrier::toViewLineBreaks(text, lone, afterCarriageReturn);
        EXPECT_EQ(text, expected);
    }
}

// The window converts its output a frame at a time; a CR LF may be cut between two frames.
TEST_P(LineBreakRule, CarrierTextInPiecesInTheWindow)
{
    const std::string& whole = GetParam().carrier;
    // Both ends are included, so an empty piece before or after the text must change nothing
    // either.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        std::string first = whole.substr(0, cut);
        std::string second = whole.substr(cut);
        // Shared by both calls. With "a\r\nb" cut after the CR, the first piece becomes "a\n", and
        // the flag tells the second call to drop its leading LF, leaving "b".
        bool afterCarriageReturn = false;
        carrier::toViewLineBreaks(first, carrier::LoneCarriageReturn::lineBreak, afterCarriageReturn);
        carrier::toViewLineBreaks(second, carrier::LoneCarriageReturn::lineBreak, afterCarriageReturn);
        EXPECT_EQ(first + second, GetParam().window) << "cut at " << cut;
    }
}

// In EveryKind, three CR LF pairs, a lone CR and a last CR LF make five breaks in the window; the
// terminal keeps the lone CR between its LFs.
INSTANTIATE_TEST_SUITE_P(Texts, LineBreakRule,
    testing::Values(LineBreaks { "Empty", "", "", "" }, LineBreaks { "CrLf", "a\r\nb", "a\nb", "a\nb" },
        LineBreaks { "LoneLf", "a\nb", "a\nb", "a\nb" }, LineBreaks { "LoneCr", "a\rb", "a\nb", "a\rb" },
        LineBreaks { "CrAtTheEnd", "ab\r", "ab\n", "ab\r" },
        LineBreaks { "CrCrLf", "a\r\r\nb", "a\n\nb", "a\r\nb" },
        LineBreaks { "LoneCrThenLf", "a\rb\nc", "a\nb\nc", "a\rb\nc" },
        LineBreaks { "LfCr", "\n\r", "\n\n", "\n\r" },
        LineBreaks { "EveryKind", "\r\n\r\n\r\n\r\r\n", "\n\n\n\n\n", "\n\n\n\r\n" }),
    [](const testing::TestParamInfo<LineBreaks>& info) { return info.param.name; });

TEST(LineBreakRule, ViewTextInTheCarrier)
{
    EXPECT_EQ(carrier::toCarrierLineBreaks(""), "");
    EXPECT_EQ(carrier::toCarrierLineBreaks("\n"), "\r\n");
    EXPECT_EQ(carrier::toCarrierLineBreaks("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(carrier::toCarrierLineBreaks("a\r\nb"), "a\r\nb") << "a CR LF stays one";
    EXPECT_EQ(carrier::toCarrierLineBreaks("a\rb\r"), "a\rb\r") << "a CR on its own stays";
}
