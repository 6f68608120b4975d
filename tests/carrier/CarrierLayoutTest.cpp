#include "carrier/CarrierLayout.h"

#include <gtest/gtest.h>
#include <stdexcept>

using platform::Bitmap;
using platform::Colour;

namespace {

// Every pixel outside the data row's written part must still be white.
void expectWhiteExceptRow1Upto(const Bitmap& carrier, int lastWrittenX)
{
    for (int y = 0; y < carrier.height(); ++y) {
        for (int x = 0; x < carrier.width(); ++x) {
            if (!(y == 1 && x >= 1 && x <= lastWrittenX)) {
                ASSERT_EQ(carrier.pixel(x, y), platform::whiteColour) << "pixel " << x << "," << y;
            }
        }
    }
}

}

TEST(CarrierLayout, StoresAbcAsInTheWorkedExample)
{
    Bitmap carrier = Bitmap::white(carrier::freshWidth, carrier::freshHeight);
    carrier::putLength(carrier, 3);
    carrier::putCharacter(carrier, 1, 'a');
    carrier::putCharacter(carrier, 2, 'b');
    carrier::putCharacter(carrier, 3, 'c');

    EXPECT_EQ(carrier.pixel(1, 1), Colour(3));
    EXPECT_EQ(carrier.pixel(2, 1), Colour(0x61));
    EXPECT_EQ(carrier.pixel(3, 1), Colour(0x62));
    EXPECT_EQ(carrier.pixel(4, 1), Colour(0x63));
    expectWhiteExceptRow1Upto(carrier, 4);
    EXPECT_EQ(carrier::getLength(carrier), 3);
    EXPECT_EQ(carrier::getCharacter(carrier, 1), 0x61);
    EXPECT_EQ(carrier::getCharacter(carrier, 3), 0x63);
}

struct LengthCase {
    const char* name;
    std::int32_t length;
    Colour colour;
};

void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.name; }

class LengthPixel : public testing::TestWithParam<LengthCase> { };

TEST_P(LengthPixel, HoldsTheLengthInRedGreenAndBlue)
{
    Bitmap carrier = Bitmap::white(8, 3);
    carrier::putLength(carrier, GetParam().length);
    EXPECT_EQ(carrier.pixel(1, 1), GetParam().colour);
    EXPECT_EQ(carrier::getLength(carrier), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LengthPixel,
    testing::Values(LengthCase { "empty_text_is_black", 0, 0x000000 }, LengthCase { "three", 3, 0x000003 },
        LengthCase { "three_hundred_is_red44_green1", 300, 0x00012C },
        LengthCase { "largest", 16777215, 0xFFFFFF }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarrierLayout, CharacterPixelsAreRedOnlyAndNeverWhite)
{
    Bitmap carrier = Bitmap::white(8, 3);
    carrier::putCharacter(carrier, 1, 0xFF);
    carrier::putCharacter(carrier, 2, 13);
    carrier::putCharacter(carrier, 3, 10);
    EXPECT_EQ(carrier.pixel(2, 1), Colour(0x0000FF));
    EXPECT_NE(carrier.pixel(2, 1), platform::whiteColour);
    EXPECT_EQ(carrier::getCharacter(carrier, 2), 13);
    EXPECT_EQ(carrier::getCharacter(carrier, 3), 10);
}

TEST(CarrierLayout, ReadsOnlyTheRedChannelOfACharacter)
{
    Bitmap carrier = Bitmap::white(4, 2);
    carrier.setPixel(2, 1, 0x123456);
    EXPECT_EQ(carrier::getCharacter(carrier, 1), 0x56);
}

TEST(CarrierLayout, FullFreshCarrierFillsTheRowToItsLastPixel)
{
    Bitmap carrier = Bitmap::white(carrier::freshWidth, carrier::freshHeight);
    ASSERT_EQ(carrier::capacity(carrier), 503);
    carrier::CharacterPixels pixels(carrier, 503);
    for (int k = 1; k <= 503; ++k)
        pixels.put(k, std::uint8_t(k));
    EXPECT_EQ(carrier.pixel(504, 1), Colour(503 % 256));
    EXPECT_EQ(carrier.pixel(0, 1), platform::whiteColour);
    expectWhiteExceptRow1Upto(carrier, 504);
}

TEST(CarrierLayout, CharacterPixelsRefuseCountsOutsideTheCarrier)
{
    Bitmap carrier = Bitmap::white(carrier::freshWidth, carrier::freshHeight);
    EXPECT_THROW(carrier::CharacterPixels(carrier, 504), std::out_of_range);
    EXPECT_THROW(carrier::CharacterPixels(carrier, -1), std::out_of_range);
    Bitmap oneRow = Bitmap::white(8, 1);
    EXPECT_THROW(carrier::CharacterPixels(oneRow, 1), std::out_of_range);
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
    Bitmap carrier = GetParam().width == 0 ? Bitmap() : Bitmap::white(GetParam().width, GetParam().height);
    carrier::putLength(carrier, 7);
    carrier::putCharacter(carrier, 1, 'x');
    EXPECT_EQ(carrier::getLength(carrier), -1);
    EXPECT_EQ(carrier::getCharacter(carrier, 1), 0xFF);
    EXPECT_EQ(carrier::capacity(carrier), 0);
    for (int y = 0; y < carrier.height(); ++y)
        for (int x = 0; x < carrier.width(); ++x)
            EXPECT_EQ(carrier.pixel(x, y), platform::whiteColour);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CarrierWithoutLengthPixel,
    testing::Values(SmallCarrierCase { "empty", 0, 0 }, SmallCarrierCase { "one_row", 505, 1 },
        SmallCarrierCase { "one_column", 1, 17 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap, PixelsOutsideArePassedOverAndReadInvalid)
{
    Bitmap bitmap = Bitmap::white(3, 2);
    for (auto [x, y] : { std::pair { -1, 0 }, { 3, 0 }, { 0, -1 }, { 0, 2 } }) {
        bitmap.setPixel(x, y, 0);
        EXPECT_EQ(bitmap.pixel(x, y), platform::invalidColour);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bitmap.pixel(x, y), platform::whiteColour);
}

TEST(Bitmap, EnlargingKeepsEveryPixelAndAddsWhite)
{
    Bitmap bitmap = Bitmap::white(3, 1);
    bitmap.setPixel(0, 0, 0x010203);
    bitmap.setPixel(2, 0, 0x040506);
    bitmap.enlarge(6, 2);
    ASSERT_EQ(bitmap.width(), 6);
    ASSERT_EQ(bitmap.height(), 2);
    EXPECT_EQ(bitmap.pixel(0, 0), Colour(0x010203));
    EXPECT_EQ(bitmap.pixel(2, 0), Colour(0x040506));
    EXPECT_EQ(bitmap.pixel(1, 0), platform::whiteColour);
    for (int x = 3; x < 6; ++x)
        EXPECT_EQ(bitmap.pixel(x, 0), platform::whiteColour);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(bitmap.pixel(x, 1), platform::whiteColour);
    // Row padding stays zero, as a BMP file's padding must be.
    EXPECT_EQ(bitmap.row(0)[18], 0);
    EXPECT_EQ(bitmap.row(0)[19], 0);
}
