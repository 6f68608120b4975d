/*
 * Pins down where a text lies in a picture: its length in pixel (1, 1), and character k in the red
 * of pixel (k + 1, 1), in the second row from the top. The length is written and read by free
 * functions, while characters go through an accessor object that is given its count up front and
 * refuses one that the row cannot hold. The tests write through these and then look at the picture
 * by pixel or by raw byte, so that a stray write anywhere shows. The last two tests cover the
 * bitmap rules this relies on: what happens outside the edges, and how enlarging treats old and
 * new pixels.
 */
#include "carrier/CarrierLayout.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using picture::Bitmap;
using picture::Colour;

namespace {

// Every pixel outside the data row's written part must still be white.
void expectWhiteExceptRow1Upto(const Bitmap& carrier, int lastWrittenX)
{
    for (int y = 0; y < carrier.height(); ++y) {
        for (int x = 0; x < carrier.width(); ++x) {
            // Column 0 of the data row is outside the written part too, so it must stay white.
            if (!(y == 1 && x >= 1 && x <= lastWrittenX)) {
                ASSERT_EQ(carrier.pixel(x, y), picture::whiteColour) << "pixel " << x << "," << y;
            }
        }
    }
}

}

TEST(CarrierLayout, StoresAbcAsInTheWorkedExample)
{
    // White rather than black, because a character clears green and blue: every write is then
    // visible against the background.
    Bitmap carrier = Bitmap::white(carrier::freshWidth, carrier::freshHeight);
    carrier::putLength(carrier, 3);
    carrier::WritableCharacterPixels pixels(carrier, 3);
    pixels.put(1, 'a');
    pixels.put(2, 'b');
    pixels.put(3, 'c');

    EXPECT_EQ(carrier.pixel(1, 1), Colour(3));
    // Character 1 is at x = 2, since x = 1 holds the length. Red is the low byte of a colour, so
    // 'a' reads as 0x000061.
    EXPECT_EQ(carrier.pixel(2, 1), Colour(0x61));
    EXPECT_EQ(carrier.pixel(3, 1), Colour(0x62));
    EXPECT_EQ(carrier.pixel(4, 1), Colour(0x63));
    expectWhiteExceptRow1Upto(carrier, 4);
    EXPECT_EQ(carrier::getLength(carrier), 3);
    EXPECT_EQ(pixels.get(1), 0x61);
    // Reading goes by character number from 1, not by x: character 3 is the pixel at x = 4.
    EXPECT_EQ(pixels.get(3), 0x63);
}

struct LengthCase {
    const char* name;
    std::int32_t length;
    Colour colour;
};

void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.name; }

class LengthPixel : public testing::TestWithParam<LengthCase> { };

// The length is spread over three bytes with the lowest in red: 300 is 0x012C, so red is 0x2C =
// 44, green is 1 and blue is 0.
TEST_P(LengthPixel, HoldsTheLengthInRedGreenAndBlue)
{
    Bitmap carrier = Bitmap::white(8, 3);
    carrier::putLength(carrier, GetParam().length);
    EXPECT_EQ(carrier.pixel(1, 1), GetParam().colour);
    EXPECT_EQ(carrier::getLength(carrier), GetParam().length);
}

// The largest length has the same colour as a white pixel, so a blank white picture reads as
// holding 16777215 characters and not as empty.
INSTANTIATE_TEST_SUITE_P(Lengths, LengthPixel,
    testing::Values(LengthCase { "empty_text_is_black", 0, 0x000000 }, LengthCase { "three", 3, 0x000003 },
        LengthCase { "three_hundred_is_red44_green1", 300, 0x00012C },
        LengthCase { "largest", 16777215, 0xFFFFFF }),
    [](const auto& info) { return std::string(info.param.name); });

struct PixelLayoutCase {
    const char* name;
    Bitmap::Layout layout;
};

void PrintTo(const PixelLayoutCase& row, std::ostream* out) { *out << row.name; }

class CharacterPixelLayout : public testing::TestWithParam<PixelLayoutCase> { };

// Each pixel layout a cover may bring: the byte order, 3 or 4 bytes a pixel, alpha or none, and
// the rows' order. Every byte of the picture starts as 0xEE, so that a byte the characters should
// not touch shows.
TEST_P(CharacterPixelLayout, CharactersAreTheRedOfPixelsTwoOnwardInRowOne)
{
    const Bitmap::Layout& layout = GetParam().layout;
    Bitmap carrier = Bitmap::black(6, 3, layout);
    std::fill(carrier.pixelArray().begin(), carrier.pixelArray().end(), std::uint8_t(0xEE));
    // Pixel 3 is character 2. Its three colour bytes all differ, so a read that picked the wrong
    // one would not give 0x12.
    carrier.setPixel(3, 1, 0x563412);
    // Taken after the pixel above is set and before any character is written, so the comparison at
    // the end sees the writes of put alone.
    const std::vector<std::uint8_t> before(carrier.pixelArray().begin(), carrier.pixelArray().end());

    carrier::WritableCharacterPixels pixels(carrier, 4);
    EXPECT_EQ(pixels.get(2), 0x12) << "the red of 0x563412 alone";
    EXPECT_EQ(pixels.get(1), 0xEE);
    // 0xFF is the value most easily mistaken for white; with green and blue cleared it must read
    // back as pure red.
    pixels.put(1, 0xFF);
    pixels.put(4, 13);

    // A character is red alone, never white, and opaque where pixels have alpha.
    EXPECT_EQ(carrier.pixel(2, 1), Colour(0x0000FF));
    EXPECT_EQ(carrier.pixel(5, 1), Colour(13));
    EXPECT_EQ(pixels.get(1), 0xFF);
    EXPECT_EQ(pixels.get(4), 13);
    const int bytesPerPixel = carrier.bytesPerPixel();
    // Goes to the raw bytes of pixel 2, because a colour read through pixel() does not show the
    // fourth byte.
    const std::uint8_t* firstCharacter = carrier.row(1) + 2 * bytesPerPixel;
    if (const int alpha = layout.format.alphaByte(); alpha >= 0) {
        EXPECT_EQ(firstCharacter[alpha], 0xFF);
    } else if (bytesPerPixel == 4) {
        // The four byte positions 0 to 3 add up to 6, so taking away the three colours leaves the
        // spare one: 6 - 2 - 1 - 0 = 3.
        const int spare = 6 - layout.format.redByte - layout.format.greenByte - layout.format.blueByte;
        EXPECT_EQ(firstCharacter[spare], 0xEE) << "the spare byte of a picture without alpha stays";
    }

    // Nothing else changed: not the other rows, the length pixel, the pixels between or the padding.
    const std::vector<std::uint8_t> after(carrier.pixelArray().begin(), carrier.pixelArray().end());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::size_t row = i / carrier.stride();
        // Turns a stored row into a picture row. With three rows, row 1 is the middle one in
        // either order, so the flip only decides which y a failure message names.
        const std::size_t y = carrier.isTopDown() ? row : std::size_t(carrier.height()) - 1 - row;
        const std::size_t x = i % carrier.stride() / std::size_t(bytesPerPixel);
        // Six pixels of 3 bytes take 18 of a 20-byte stride, so bytes 18 and 19 of each row are
        // padding; with 4 bytes a pixel there is none.
        const bool isPadding = i % carrier.stride() >= 6 * std::size_t(bytesPerPixel);
        if (y != 1 || (x != 2 && x != 5) || isPadding) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i << " of pixel " << x << "," << y;
        }
    }
}

// The colour arguments are byte positions within a pixel, not values. The rows with alpha pass
// 0xFF as the spare byte, and those without pass 0.
Bitmap::Layout layoutOf(int bitsPerPixel, int red, int green, int blue, std::uint8_t spare, bool topDown)
{
    Bitmap::Layout layout;
    layout.format = { bitsPerPixel, red, green, blue, spare };
    layout.topDown = topDown;
    return layout;
}

INSTANTIATE_TEST_SUITE_P(Layouts, CharacterPixelLayout,
    testing::Values(PixelLayoutCase { "fresh_24_bit", layoutOf(24, 2, 1, 0, 0, false) },
        PixelLayoutCase { "top_down_24_bit", layoutOf(24, 2, 1, 0, 0, true) },
        PixelLayoutCase { "32_bit_without_alpha", layoutOf(32, 2, 1, 0, 0, false) },
        PixelLayoutCase { "32_bit_with_alpha", layoutOf(32, 2, 1, 0, 0xFF, false) },
        PixelLayoutCase { "32_bit_red_first_alpha_last", layoutOf(32, 0, 1, 2, 0xFF, true) },
        PixelLayoutCase { "32_bit_alpha_first", layoutOf(32, 3, 2, 1, 0xFF, false) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarrierLayout, FullFreshCarrierFillsTheRowToItsLastPixel)
{
    Bitmap carrier = Bitmap::white(carrier::freshWidth, carrier::freshHeight);
    // 505 pixels less column 0 and the length pixel leave 503.
    ASSERT_EQ(carrier::capacity(carrier), 503);
    carrier::WritableCharacterPixels pixels(carrier, 503);
    for (int k = 1; k <= 503; ++k)
        pixels.put(k, std::uint8_t(k));
    // The value put is cut to a byte, so character 503 holds 503 - 256 = 247.
    EXPECT_EQ(carrier.pixel(504, 1), Colour(503 % 256));
    EXPECT_EQ(carrier.pixel(0, 1), picture::whiteColour);
    expectWhiteExceptRow1Upto(carrier, 504);
}

TEST(CarrierLayout, CharacterPixelsRefuseCountsOutsideTheCarrier)
{
    Bitmap carrier = Bitmap::white(carrier::freshWidth, carrier::freshHeight);
    // Character 504 would need x = 505, one past the row's last pixel.
    EXPECT_THROW(carrier::WritableCharacterPixels(carrier, 504), std::out_of_range);
    EXPECT_THROW(carrier::CharacterPixels(carrier, 504), std::out_of_range);
    EXPECT_THROW(carrier::CharacterPixels(carrier, -1), std::out_of_range);
    Bitmap oneRow = Bitmap::white(8, 1);
    EXPECT_THROW(carrier::CharacterPixels(oneRow, 1), std::out_of_range);
    // A count of 0 touches no pixel, so it is accepted even where the data row is missing.
    EXPECT_NO_THROW(carrier::CharacterPixels(oneRow, 0));
}

struct SmallCarrierCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const SmallCarrierCase& row, std::ostream* out) { *out << row.name; }

class CarrierWithoutLengthPixel : public testing::TestWithParam<SmallCarrierCase> { };

TEST_P(CarrierWithoutLengthPixel, ReadsTheInvalidColourAndIgnoresWrites)
{
    // The picture of no pixels comes from the default constructor instead of white().
    Bitmap carrier = GetParam().width == 0 ? Bitmap() : Bitmap::white(GetParam().width, GetParam().height);
    // Must do nothing at all, neither fail nor land in some other pixel; the loop at the end
    // checks the latter.
    carrier::putLength(carrier, 7);
    // -1 cannot be confused with a stored length, since three colour bytes give 0 to 16777215.
    EXPECT_EQ(carrier::getLength(carrier), -1);
    EXPECT_EQ(carrier::capacity(carrier), 0);
    EXPECT_THROW(carrier::WritableCharacterPixels(carrier, 1), std::out_of_range);
    EXPECT_NO_THROW(carrier::WritableCharacterPixels(carrier, 0));
    for (int y = 0; y < carrier.height(); ++y)
        for (int x = 0; x < carrier.width(); ++x)
            EXPECT_EQ(carrier.pixel(x, y), picture::whiteColour);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CarrierWithoutLengthPixel,
    testing::Values(SmallCarrierCase { "empty", 0, 0 }, SmallCarrierCase { "one_row", 505, 1 },
        SmallCarrierCase { "one_column", 1, 17 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap, PixelsOutsideArePassedOverAndReadInvalid)
{
    Bitmap bitmap = Bitmap::white(3, 2);
    for (auto [x, y] : { std::pair { -1, 0 }, { 3, 0 }, { 0, -1 }, { 0, 2 } }) {
        // Black, so that a write landing inside after all would show against the white.
        bitmap.setPixel(x, y, 0);
        EXPECT_EQ(bitmap.pixel(x, y), picture::invalidColour);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bitmap.pixel(x, y), picture::whiteColour);
}

TEST(Bitmap, EnlargingKeepsEveryPixelAndAddsWhite)
{
    Bitmap bitmap = Bitmap::white(3, 1);
    bitmap.setPixel(0, 0, 0x010203);
    bitmap.setPixel(2, 0, 0x040506);
    // A row grows from 9 bytes, padded to 12, to 18 bytes, padded to 20, so old pixels must be
    // moved to their new offsets and the former padding must turn white.
    bitmap.enlarge(6, 2);
    ASSERT_EQ(bitmap.width(), 6);
    ASSERT_EQ(bitmap.height(), 2);
    EXPECT_EQ(bitmap.pixel(0, 0), Colour(0x010203));
    EXPECT_EQ(bitmap.pixel(2, 0), Colour(0x040506));
    EXPECT_EQ(bitmap.pixel(1, 0), picture::whiteColour);
    for (int x = 3; x < 6; ++x)
        EXPECT_EQ(bitmap.pixel(x, 0), picture::whiteColour);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(bitmap.pixel(x, 1), picture::whiteColour);
    // Row padding stays zero, as a BMP file's padding must be.
    EXPECT_EQ(bitmap.row(0)[18], 0);
    EXPECT_EQ(bitmap.row(0)[19], 0);
}
