/*
 * Checks picture::saveBmpFile, decodeBmp and loadBmpFile against exact bytes and pixels, and
 * base::boxText against sample messages. Writer tests pass a Bitmap, built in place or decoded
 * from a BmpBuilder file, through saved(), then compare the bytes at fixed header offsets or
 * decode them again. Reader tests let BmpBuilder lay out a file in memory and look at the decoded
 * pixels. Colour values hold red in the low byte, while BmpBuilder's palette entries hold it in
 * the high byte, so expected values in the two notations look swapped. The tests share no state,
 * as those that touch the disk make their own TempFolder.
 */
#include "BmpBuilder.h"
#include "TempFolder.h"
#include "base/Error.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"

#include <cstdio>
#include <gtest/gtest.h>

using picture::Bitmap;
using picture::Colour;

namespace {

// Goes through a real file, so that what is compared is what reaches the disk. The bytes are read
// into memory before the folder goes out of scope.
std::vector<std::uint8_t> saved(const Bitmap& bitmap)
{
    TempFolder folder;
    picture::saveBmpFile(bitmap, folder.file("picture.bmp"));
    return readFileBytes(folder.file("picture.bmp"));
}

// Puts a little-endian field together byte by byte, so the result does not depend on the host's
// byte order. Offsets are not checked: the caller must know that offset + 3 lies inside the file.
std::uint32_t field32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8
        | std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

}

TEST(BmpWriter, WritesTheFreshCarrierHeaderByteForByte)
{
    const auto bytes = saved(Bitmap::white(505, 17));
    // 505 pixels of 3 bytes are 1515 bytes, padded to 1516; 17 rows.
    const std::vector<std::uint8_t> expected {
        'B', 'M', 0xE2, 0x64, 0x00, 0x00, // file size 54 + 1516 * 17 = 25826
        0, 0, 0, 0, // reserved
        54, 0, 0, 0, // pixel array offset
        40, 0, 0, 0, // header size
        0xF9, 0x01, 0, 0, // width 505
        17, 0, 0, 0, // height 17, bottom-up
        1, 0, // planes
        24, 0, // bits per pixel
        0, 0, 0, 0, // no compression
        0xAC, 0x64, 0, 0, // pixel array size 25772
        0, 0, 0, 0, 0, 0, 0, 0, // resolution
        0, 0, 0, 0, 0, 0, 0, 0, // colours used, important colours
    };
    // An assertion that ends the test, because the next line takes 54 bytes from the vector and
    // would run past the end of a shorter one.
    ASSERT_EQ(bytes.size(), 25826u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 54), expected);
    // A white row ends in its one zero padding byte.
    EXPECT_EQ(bytes[54], 0xFF);
    // Offsets 0 to 1514 of a row are its 505 pixels, and offset 1515 is the padding.
    EXPECT_EQ(bytes[54 + 1514], 0xFF);
    EXPECT_EQ(bytes[54 + 1515], 0x00);
}

TEST(BmpWriter, StoresRowsBottomUpAsBlueGreenRed)
{
    Bitmap bitmap = Bitmap::white(1, 3);
    bitmap.setPixel(0, 0, 0x030201); // top row: red 1, green 2, blue 3
    // The bottom row, with red 4, green 5 and blue 6, comes first in the file as 6, 5, 4. One
    // pixel takes 3 bytes, so a zero fills each row up to 4.
    bitmap.setPixel(0, 2, 0x060504);
    const auto bytes = saved(bitmap);
    const std::vector<std::uint8_t> pixels(bytes.begin() + 54, bytes.end());
    const std::vector<std::uint8_t> expected { 6, 5, 4, 0, 0xFF, 0xFF, 0xFF, 0, 3, 2, 1, 0 };
    EXPECT_EQ(pixels, expected);
}

TEST(BmpWriter, AnEmptyCarrierIsAnEmptyFile)
{
    // A bitmap without pixels gives a file of no bytes at all, not even a header, and the decoder
    // must take that back as a 0 by 0 picture instead of refusing it.
    EXPECT_TRUE(saved(Bitmap()).empty());
    const Bitmap loaded = picture::decodeBmp(std::vector<std::uint8_t> {});
    EXPECT_EQ(loaded.width(), 0);
    EXPECT_EQ(loaded.height(), 0);
}

// The parameter is the width in pixels, which decides how many padding bytes end a row.
class RowPadding : public testing::TestWithParam<int> { };

TEST_P(RowPadding, EveryByteValueSurvivesASaveAndLoad)
{
    const int width = GetParam();
    // 256 values in the red channel, and other values in green and blue, over as many rows as needed.
    const int height = (256 + width - 1) / width + 1;
    // For width 3 the height is 258 / 3 + 1 = 87, which gives 261 pixels, enough for i to pass
    // through all 256 values. Since 7 and 13 are odd, their multiples modulo 256 also take each
    // value once in 256 steps, so green and blue are covered as well.
    Bitmap bitmap = Bitmap::white(width, height);
    for (int i = 0; i < width * height; ++i)
        bitmap.setPixel(i % width, i / width,
            Colour(i % 256) | Colour((i * 7) % 256) << 8 | Colour((i * 13) % 256) << 16);
    const auto bytes = saved(bitmap);
    // Rounds the row up to a multiple of 4: at width 3, 9 bytes become 12, and the file has 54 +
    // 12 * 87 = 1098 bytes.
    EXPECT_EQ(bytes.size(), 54 + std::size_t((width * 3 + 3) / 4 * 4) * std::size_t(height));
    const Bitmap loaded = picture::decodeBmp(bytes);
    ASSERT_EQ(loaded.width(), width);
    ASSERT_EQ(loaded.height(), height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(loaded.pixel(x, y), bitmap.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(saved(loaded), bytes) << "saved again, the file is the same";
}

// Widths 1 to 4 need 1, 2, 3 and 0 padding bytes, which are all the cases there are for 3-byte
// pixels.
INSTANTIATE_TEST_SUITE_P(Widths, RowPadding, testing::Values(1, 2, 3, 4),
    [](const auto& info) { return "width_" + std::to_string(info.param); });

TEST(BmpWriter, AnIndependentReaderSeesOurPixels)
{
    // A missing interpreter also gives a nonzero status, so the test is skipped in that case too.
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed";
    TempFolder folder;
    Bitmap bitmap = Bitmap::white(5, 3);
    bitmap.setPixel(0, 0, 0x0000FF);
    bitmap.setPixel(4, 0, 0x00FF00);
    bitmap.setPixel(1, 1, 0x123456);
    bitmap.setPixel(4, 2, 0xFF0000);
    picture::saveBmpFile(bitmap, folder.file("ours.bmp"));

    // The script prints the size, then one red, green, blue triple per pixel, row by row from the
    // top. The loops below read in the same order and must change with it. The script stands in
    // double quotes for the shell, so its own strings use single ones.
    const std::string command
        = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
          "im = Image.open(sys.argv[1]).convert('RGB'); "
          "print(im.size[0], im.size[1]); "
          "[print(*im.getpixel((x, y))) for y in range(im.size[1]) for x in range(im.size[0])]\" "
        + folder.file("ours.bmp");
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int width = 0, height = 0;
    ASSERT_EQ(std::fscanf(pipe, "%d %d", &width, &height), 2);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            unsigned r = 0, g = 0, b = 0;
            ASSERT_EQ(std::fscanf(pipe, "%u %u %u", &r, &g, &b), 3);
            // Packs the triple with red lowest: 0x123456 is printed as 86 52 18, that is 0x56,
            // 0x34, 0x12.
            EXPECT_EQ(r | g << 8 | b << 16, bitmap.pixel(x, y)) << x << "," << y;
        }
    }
    // The exit status shows a script that failed after printing its last pixel.
    EXPECT_EQ(::pclose(pipe), 0);
}

TEST(BmpWriter, ALoadedPictureKeepsItsLayout)
{
    // 32 bits, top-down, red and blue swapped by its masks, with a resolution.
    BmpBuilder file;
    file.width = 3;
    // A negative height marks the rows as stored from the top down.
    file.height = -2;
    file.bitsPerPixel = 32;
    file.compression = 3;
    file.masks = { 0x000000FF, 0x0000FF00, 0x00FF0000 };
    file.xPixelsPerMetre = 2835;
    file.yPixelsPerMetre = 1417;
    // Pixel i is stored as i, 0x20, 0x30, 0, which these masks read as 0x302000 + i. The last one,
    // i = 5, is at (2, 1). Rows of 32-bit pixels need no padding.
    for (int i = 0; i < 6; ++i)
        file.pixels.insert(file.pixels.end(), { std::uint8_t(i), 0x20, 0x30, 0x00 });
    const auto original = file.build();

    Bitmap loaded = picture::decodeBmp(original);
    EXPECT_EQ(loaded.pixel(0, 0), 0x302000u); // red 0 from the low byte, blue 0x30
    EXPECT_EQ(loaded.pixel(2, 1), 0x302005u);
    // An untouched picture must come back byte for byte, masks, row order and resolution included.
    EXPECT_EQ(saved(loaded), original);

    loaded.setPixel(1, 0, 0xABCDEF);
    const auto changed = saved(loaded);
    EXPECT_EQ(changed.size(), original.size());
    EXPECT_EQ(picture::decodeBmp(changed).pixel(1, 0), 0xABCDEFu);
    // The pixels start at 14 + 40 + 12 = 66, after the file header, the info header and three
    // masks. The top row comes first, so pixel (1, 0) is 4 bytes further on.
    EXPECT_EQ(changed[66 + 4], 0xEF) << "red in the first byte, as the masks say";
}

// A 124-byte header may point to a colour profile after the pixels, which a save does not carry
// over: a linked or embedded profile becomes sRGB, and the profile's place is cleared. Any other
// colour space stays.
TEST(BmpWriter, LeavesOutAColourProfileThatLayAfterThePixels)
{
    const auto field = [](const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8
            | std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    // Offsets in the file: the 14-byte file header, then the field's place inside the 124-byte
    // header.
    constexpr std::size_t colourSpace = 14 + 56;
    constexpr std::size_t profileOffset = 14 + 112;
    constexpr std::size_t profileSize = 14 + 116;
    for (const auto& [stored, kept] : { std::pair { 0x4C494E4Bu, 0x73524742u }, // 'LINK' becomes 'sRGB'
             std::pair { 0x4D424544u, 0x73524742u }, // 'MBED' becomes 'sRGB'
             std::pair { 0x57696E20u, 0x57696E20u } }) { // 'Win ' stays
        BmpBuilder file;
        file.headerSize = 124;
        file.pixels = BmpBuilder::rows24(2, 2, [](int, int) { return 0x102030u; });
        std::vector<std::uint8_t> bytes = file.build();
        // Writes the three fields low byte first. The profile's offset 200 and size 16 are not
        // zero, so that the checks below can tell a cleared field from one left alone.
        for (int i = 0; i < 4; ++i) {
            bytes[colourSpace + std::size_t(i)] = std::uint8_t(stored >> (8 * i));
            bytes[profileOffset + std::size_t(i)] = std::uint8_t(200 >> (8 * i));
            bytes[profileSize + std::size_t(i)] = std::uint8_t(16 >> (8 * i));
        }
        const auto written = saved(picture::decodeBmp(bytes));
        ASSERT_GE(written.size(), profileSize + 4);
        EXPECT_EQ(field(written, colourSpace), kept) << std::hex << stored;
        // Offset and size are expected to be zero in all three cases, also where the colour space
        // stays.
        EXPECT_EQ(field(written, profileOffset), 0u) << std::hex << stored;
        EXPECT_EQ(field(written, profileSize), 0u) << std::hex << stored;
    }
}

// An OS/2 2.x header is read as its first 40 bytes say, and saved as the plain 40-byte header
// that every reader knows.
TEST(BmpWriter, AnOs2PictureIsSavedWithAPlainHeader)
{
    for (const std::uint32_t headerSize : { 16u, 64u }) {
        BmpBuilder file;
        file.headerSize = headerSize;
        // The top left pixel differs from the other three, so a row order or pixel offset read
        // wrongly from either header shows.
        file.pixels = BmpBuilder::rows24(2, 2, [](int x, int y) { return x + y ? 0x102030u : 0x405060u; });
        const Bitmap loaded = picture::decodeBmp(file.build());
        EXPECT_EQ(loaded.pixel(0, 0), 0x405060u) << headerSize;
        EXPECT_EQ(loaded.pixel(1, 1), 0x102030u) << headerSize;
        const auto written = saved(loaded);
        ASSERT_GE(written.size(), 18u);
        // The low byte of the header size field, which follows the 14-byte file header.
        EXPECT_EQ(written[14], 40) << headerSize;
        EXPECT_EQ(picture::decodeBmp(written).pixel(0, 0), 0x405060u) << headerSize;
    }
}

TEST(BmpWriter, PalettesAndSixteenBitsAreSavedAsTwentyFourBits)
{
    BmpBuilder file;
    file.width = 3;
    file.height = 1;
    file.bitsPerPixel = 8;
    file.palette = { 0x000000, 0xFF0000, 0x00FF00 };
    file.coloursUsed = 3;
    file.xPixelsPerMetre = 3780;
    // Three palette indices and one padding byte.
    file.pixels = { 2, 1, 0, 0 };
    const auto bytes = saved(picture::decodeBmp(file.build()));
    // Offset 28 holds the bits per pixel, 10 the start of the pixel array and 38 the horizontal
    // resolution. A start of 54 leaves no room for a palette between header and pixels.
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(field32(bytes, 10), 54u);
    EXPECT_EQ(field32(bytes, 38), 3780u) << "the resolution is kept";
    const Bitmap loaded = picture::decodeBmp(bytes);
    // The table's entries are red-green-blue; colour values have red in the low byte.
    EXPECT_EQ(loaded.pixel(0, 0), Colour(0x00FF00));
    EXPECT_EQ(loaded.pixel(1, 0), Colour(0x0000FF));
}

TEST(BmpReader, AShortPixelArrayLoadsWithBlackForWhatIsMissing)
{
    BmpBuilder file;
    file.width = 2;
    file.height = 2;
    file.pixels = BmpBuilder::rows24(2, 2, [](int, int) { return 0x808080u; });
    // A row of two pixels is 6 bytes padded to 8. The bottom row is stored first, so the cut takes
    // away the top right pixel.
    file.truncateTo = 54 + 8 + 3; // the bottom row, and one pixel of the top row
    const Bitmap loaded = picture::decodeBmp(file.build());
    EXPECT_EQ(loaded.pixel(0, 1), 0x808080u);
    EXPECT_EQ(loaded.pixel(1, 1), 0x808080u);
    EXPECT_EQ(loaded.pixel(0, 0), 0x808080u);
    EXPECT_EQ(loaded.pixel(1, 0), 0x000000u);
}

TEST(BmpReader, NamesAFileItCannotOpen)
{
    TempFolder folder;
    try {
        picture::loadBmpFile(folder.file("Code.bmp"));
        FAIL() << "loaded a file that is not there";
    } catch (const base::Error& error) {
        EXPECT_EQ(std::string(error.what()),
            "Cannot open file \"" + folder.file("Code.bmp") + "\". No such file or directory");
        // The message ends in a letter, so the box text adds the full stop.
        EXPECT_EQ(base::boxText(error.what()), std::string(error.what()) + ".");
    }
}

TEST(BmpReader, ReadsTheCommonVariants)
{
    // The three files store the same picture, red then blue, so one pair of checks serves them
    // all.
    struct Variant {
        const char* name;
        BmpBuilder file;
    };
    BmpBuilder bitfields16;
    bitfields16.width = 2;
    bitfields16.height = 1;
    bitfields16.bitsPerPixel = 16;
    bitfields16.compression = 3;
    bitfields16.masks = { 0xF800, 0x07E0, 0x001F }; // 5-6-5
    // Little-endian pairs: 0xF800 has all five red bits set and 0x001F all five blue ones. The
    // reader must widen a full 5-bit 31 to 255.
    bitfields16.pixels = { 0x00, 0xF8, 0x1F, 0x00 }; // pure red, pure blue
    BmpBuilder core;
    core.headerSize = 12;
    core.width = 2;
    core.height = 1;
    core.bitsPerPixel = 1;
    core.palette = { 0xFF0000, 0x0000FF };
    // The highest bit is the leftmost pixel: 0x40 is 01000000 in binary. Three bytes pad the row
    // to 4.
    core.pixels = { 0x40, 0, 0, 0 }; // index 0, then 1
    BmpBuilder v5;
    v5.headerSize = 124;
    v5.width = 2;
    v5.height = 1;
    v5.pixels = BmpBuilder::rows24(2, 1, [](int x, int) { return x ? 0xFF0000u : 0x0000FFu; });
    for (const Variant& variant : { Variant { "16-bit 5-6-5", bitfields16 },
             Variant { "core header, 1 bit", core }, Variant { "124-byte header", v5 } }) {
        const Bitmap loaded = picture::decodeBmp(variant.file.build());
        EXPECT_EQ(loaded.pixel(0, 0), 0x0000FFu) << variant.name;
        EXPECT_EQ(loaded.pixel(1, 0), 0xFF0000u) << variant.name;
    }
}

struct BoxTextCase {
    const char* name;
    std::string message;
    std::string shown;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const BoxTextCase& row, std::ostream* out) { *out << row.name; }

class ErrorBoxText : public testing::TestWithParam<BoxTextCase> { };

TEST_P(ErrorBoxText, EndsInOneFullStopWhereTheLastCharacterSortsAfterIt)
{
    EXPECT_EQ(base::boxText(GetParam().message), GetParam().shown);
}

// A closing bracket (0x29) sorts before the full stop (0x2E), so nothing is added. The Cyrillic
// word ends in the UTF-8 byte 0xB0, which sorts after it only when bytes count as unsigned. An
// empty message has no last character and stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxText,
    testing::Values(BoxTextCase { "letter", "Stream read error", "Stream read error." },
        BoxTextCase { "full_stop", "Code: 5.", "Code: 5." }, BoxTextCase { "bracket", "(none)", "(none)" },
        BoxTextCase { "cyrillic", "ошибка", "ошибка." }, BoxTextCase { "empty", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });
