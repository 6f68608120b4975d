// The reader against a public suite of good, questionable and bad BMP files, and against a table
// of files made to attack it. Sanitizers watch every read; ctest's time limit bounds each file.

#include "BmpBuilder.h"
#include "Carriers.h"
#include "ErrorOf.h"
#include "ExpectedPixels.h"
#include "HostileFiles.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "carrier/CarrierLayout.h"
#include "carrier/TextCharacters.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "picture/ByteSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using picture::Bitmap;

// GoogleTest finds this by argument-dependent lookup, so it stays beside HostileFile in the
// global namespace.
void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

namespace {

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<std::uint8_t> savedBytes(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> bytes = picture::bmpHeaders(bitmap);
    const auto pixels = bitmap.pixelArray();
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

// The first pixel where two pictures differ, as "x,y: colour, colour"; empty when they agree.
std::string firstDifference(const Bitmap& expected, const Bitmap& actual)
{
    if (expected.width() != actual.width() || expected.height() != actual.height())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y) + ": "
                    + std::to_string(expected.pixel(x, y)) + " became " + std::to_string(actual.pixel(x, y));
        }
    }
    return {};
}

// Saved in the layout it was loaded with and loaded again, a picture keeps every pixel.
void expectSurvivesSaving(const Bitmap& loaded)
{
    if (loaded.isEmpty())
        return;
    const Bitmap again = picture::decodeBmp(savedBytes(loaded));
    EXPECT_EQ(firstDifference(loaded, again), "");
}

// The picture saved as a fresh 24-bit one, its pixel array read back top row first as red,
// green and blue: the form of the suite's reference pixels.
std::vector<std::uint8_t> asReferenceRgb(const Bitmap& loaded)
{
    Bitmap fresh = Bitmap::white(loaded.width(), loaded.height());
    for (int y = 0; y < loaded.height(); ++y)
        for (int x = 0; x < loaded.width(); ++x)
            fresh.setPixel(x, y, loaded.pixel(x, y));
    const std::vector<std::uint8_t> file = savedBytes(fresh);
    const std::size_t pixelOffset = 54;
    const std::size_t stride = (std::size_t(fresh.width()) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < fresh.height(); ++y) {
        const std::uint8_t* row = file.data() + pixelOffset + stride * std::size_t(fresh.height() - 1 - y);
        for (int x = 0; x < fresh.width(); ++x) {
            const std::uint8_t* bgr = row + std::size_t(x) * 3;
            rgb.insert(rgb.end(), { bgr[2], bgr[1], bgr[0] });
        }
    }
    return rgb;
}

// The position of the first differing pixel of two raw RGB pictures of this width.
std::string firstDifferentPixel(
    const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual, int width)
{
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.size()) + " bytes instead of "
            + std::to_string(expected.size());
    const auto [at, ignored] = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (at == expected.end())
        return {};
    const auto pixel = std::size_t(at - expected.begin()) / 3;
    return std::to_string(pixel % std::size_t(width)) + "," + std::to_string(pixel / std::size_t(width));
}

// A row read alone has the pixels of that row of the whole picture, and the text part that the
// command-line decode reads gives the whole picture's stored length and text; a file that the
// whole load refuses is refused with the same message. Small pictures have each row checked,
// large ones a few.
void expectRowReadsAgree(const picture::ByteSource& source)
{
    std::optional<Bitmap> whole;
    std::string refusal = "no error";
    try {
        whole = picture::decodeBmp(source);
    } catch (const base::Error& error) {
        refusal = error.what();
    }
    if (!whole) {
        EXPECT_EQ(errorOf([&] { carrier::readTextPart(source, "picture"); }), refusal);
        EXPECT_EQ(errorOf([&] { carrier::readTextCharacters(source, "picture", 3); }), refusal);
        EXPECT_EQ(errorOf([&] { picture::decodeBmpRow(source, 0, 1); }), refusal);
        return;
    }
    std::vector<int> rows;
    for (int y = 0; y < whole->height(); ++y)
        if (whole->height() <= 64 || y < 3 || y == whole->height() / 2 || y == whole->height() - 1)
            rows.push_back(y);
    for (int y : rows) {
        const Bitmap row = picture::decodeBmpRow(source, y, whole->width());
        ASSERT_EQ(row.width(), whole->width());
        ASSERT_EQ(row.height(), y + 1);
        for (int x = 0; x < whole->width(); ++x)
            ASSERT_EQ(row.pixel(x, y), whole->pixel(x, y)) << "pixel " << x << "," << y;
        // The rows above the one read are black, never memory left as it was; the first 64
        // pixels of each stand for the rest.
        for (int above = 0; above < y; ++above)
            for (int x = 0; x < std::min(whole->width(), 64); ++x)
                ASSERT_EQ(row.pixel(x, above), picture::Colour(0)) << "pixel " << x << "," << above;
    }
    const Bitmap part = carrier::readTextPart(source, "picture");
    EXPECT_EQ(carrier::getLength(part), carrier::getLength(*whole));
    EXPECT_EQ(storedText(part), storedText(*whole));
    EXPECT_EQ(carrier::readTextCharacters(source, "picture")->length(), carrier::getLength(*whole));
    EXPECT_EQ(windowedText(source), storedText(*whole));
}

struct SuiteFile {
    std::string folder; // g, q or b
    std::string name; // without ".bmp"
};

void PrintTo(const SuiteFile& file, std::ostream* out) { *out << file.folder << "/" << file.name << ".bmp"; }

std::vector<SuiteFile> suiteFiles()
{
    std::vector<SuiteFile> files;
    for (const char* folder : { "g", "q", "b" }) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(TALVIKA_BMPSUITE) / folder, error))
            if (entry.path().extension() == ".bmp")
                files.push_back({ folder, entry.path().stem().string() });
    }
    std::sort(files.begin(), files.end(), [](const SuiteFile& a, const SuiteFile& b) {
        return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
    });
    return files;
}

std::string testName(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

class BmpSuite : public testing::TestWithParam<SuiteFile> { };

TEST(BmpSuiteFolder, HoldsTheSuite)
{
    EXPECT_GE(suiteFiles().size(), 60u) << "looked in " << TALVIKA_BMPSUITE;
}

// The questionable and bad files that the reader refuses, each with the reader's message; it
// loads every other file of the suite.
const std::map<std::string, std::string>& refusedSuiteFiles()
{
    static const std::map<std::string, std::string> files {
        { "q/pal1huffmsb", base::messages::invalidBitmap }, // OS/2 Huffman compression
        { "q/rgb24jpeg", base::messages::invalidBitmap },
        { "q/rgb24png", base::messages::invalidBitmap },
        { "q/rgb24rle24", base::messages::invalidBitmap }, // OS/2 RLE24
        { "q/rgba64", base::messages::invalidBitmap },
        { "b/badbitcount", base::messages::invalidBitmap },
        { "b/badheadersize", base::messages::invalidBitmap },
        { "b/badplanes", base::messages::invalidBitmap },
        { "b/badwidth", base::messages::invalidBitmap },
        { "b/reallybig", base::messages::invalidBitmap },
        { "b/rletopdown", base::messages::invalidBitmap },
    };
    return files;
}

// Good files load and match the reference pixels. Questionable and bad files load or are
// refused as the reader has decided for each; what loads matches its reference too, where the
// suite has one, and survives being saved.
TEST_P(BmpSuite, LoadsOrRefusesAndMatchesTheReference)
{
    const SuiteFile& file = GetParam();
    const fs::path path = fs::path(TALVIKA_BMPSUITE) / file.folder / (file.name + ".bmp");
    const auto refusal = refusedSuiteFiles().find(file.folder + "/" + file.name);
    std::optional<Bitmap> loaded;
    try {
        loaded = picture::loadBmpFile(path.string());
    } catch (const base::Error& error) {
        ASSERT_NE(refusal, refusedSuiteFiles().end()) << "refused: " << error.what();
        EXPECT_EQ(error.what(), refusal->second);
        return;
    }
    EXPECT_EQ(refusal, refusedSuiteFiles().end()) << "loads";
    const fs::path reference = fs::path(TALVIKA_BMPSUITE) / "reference" / file.folder / (file.name + ".rgb");
    if (fs::exists(reference)) {
        EXPECT_EQ(firstDifferentPixel(fileBytes(reference), asReferenceRgb(*loaded), loaded->width()), "");
    }
    expectSurvivesSaving(*loaded);
}

TEST_P(BmpSuite, RowsReadAloneAgreeWithTheWholePicture)
{
    const SuiteFile& file = GetParam();
    const fs::path path = fs::path(TALVIKA_BMPSUITE) / file.folder / (file.name + ".bmp");
    expectRowReadsAgree(picture::FileSource(path.string()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpSuite, testing::ValuesIn(suiteFiles()), [](const testing::TestParamInfo<SuiteFile>& info) {
        return info.param.folder + "_" + testName(info.param.name);
    });

class HostileBmp : public testing::TestWithParam<HostileFile> { };

TEST_P(HostileBmp, IsRefusedOrReadSafely)
{
    const HostileFile& file = GetParam();
    if (!file.refusal.empty()) {
        try {
            picture::decodeBmp(file.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const base::Error& error) {
            EXPECT_EQ(error.what(), file.refusal);
        }
        return;
    }
    const Bitmap loaded = picture::decodeBmp(file.bytes);
    EXPECT_EQ(differenceFromExpected(file, loaded), "");
    expectSurvivesSaving(loaded);
}

TEST_P(HostileBmp, RowsReadAloneAgreeWithTheWholePicture)
{
    expectRowReadsAgree(picture::MemorySource(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileBmp, testing::ValuesIn(hostileFiles()),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

// A byte source that counts what is read from it.
class CountingSource : public picture::ByteSource {
public:
    explicit CountingSource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) { }
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        const std::size_t got = picture::MemorySource(m_bytes).readAt(offset, data, size);
        bytesRead += got;
        return got;
    }
    mutable std::uint64_t bytesRead = 0;

private:
    std::vector<std::uint8_t> m_bytes;
};

struct CostCase {
    const char* name;
    int bitsPerPixel;
    bool topDown;
};

void PrintTo(const CostCase& row, std::ostream* out) { *out << row.name; }

class TextPartCost : public testing::TestWithParam<CostCase> { };

// A three-letter text in a picture of 2000 by 2000 pixels: the text part reads the headers and a
// few pixels of the data row, however large the picture is.
TEST_P(TextPartCost, GrowsWithTheTextNotThePicture)
{
    BmpBuilder file;
    file.width = 2000;
    file.height = GetParam().topDown ? -2000 : 2000;
    file.bitsPerPixel = std::uint16_t(GetParam().bitsPerPixel);
    const std::size_t stride = (std::size_t(2000) * std::size_t(GetParam().bitsPerPixel) / 8 + 3) / 4 * 4;
    file.pixels.assign(stride * 2000, 0x11);
    if (GetParam().bitsPerPixel == 8)
        file.palette.assign(256, 0x000000);
    const std::size_t dataRow = GetParam().topDown ? 1 : 1998;
    const std::size_t bytesPerPixel = std::size_t(GetParam().bitsPerPixel) / 8;
    if (bytesPerPixel == 1) {
        // Entries are 0x00RRGGBB, and the text lies in red.
        file.palette[3] = 0x030000;
        file.palette['a'] = 0x610000;
        file.palette['b'] = 0x620000;
        file.pixels[stride * dataRow + 1] = 3;
        file.pixels[stride * dataRow + 2] = 'a';
        file.pixels[stride * dataRow + 3] = 'b';
        file.pixels[stride * dataRow + 4] = 'a';
    } else {
        const std::uint8_t text[] = { 3, 'a', 'b', 'a' };
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t* pixel = &file.pixels[stride * dataRow + (k + 1) * bytesPerPixel];
            pixel[0] = 0, pixel[1] = 0, pixel[2] = text[k];
        }
    }
    const CountingSource source(file.build());
    const Bitmap part = carrier::readTextPart(source, "picture");
    EXPECT_EQ(carrier::getLength(part), 3);
    EXPECT_EQ(storedText(part), "aba");
    const std::uint64_t headers = 14 + 40 + file.palette.size() * 4;
    EXPECT_LE(source.bytesRead, 2 * headers + 64) << "of " << source.size();
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextPartCost,
    testing::Values(CostCase { "bottom_up_24_bits", 24, false }, CostCase { "top_down_32_bits", 32, true },
        CostCase { "palette_8_bits", 8, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Carriers whose text the windowed reader must give back as the whole picture's reader does,
// in reads that straddle its windows of three pixels.
struct WindowCase {
    const char* name;
    int bitsPerPixel;
    bool topDown;
    std::int32_t length;
    /// Where the file is cut, counted in character pixels of the data row; none if negative.
    int cutAtCharacter;
};

void PrintTo(const WindowCase& row, std::ostream* out) { *out << row.name; }

class WindowedCharacters : public testing::TestWithParam<WindowCase> { };

TEST_P(WindowedCharacters, ReadAsTheWholePicture)
{
    const WindowCase& c = GetParam();
    constexpr int width = 12;
    constexpr int height = 3;
    BmpBuilder file;
    file.width = width;
    file.height = c.topDown ? -height : height;
    file.bitsPerPixel = std::uint16_t(c.bitsPerPixel);
    // Red in the second byte of a 32-bit pixel, where no 24-bit pixel has it.
    if (c.bitsPerPixel == 32) {
        file.compression = 3;
        file.masks = { 0x0000FF00, 0x00FF0000, 0xFF000000 };
    }
    const int bytesPerPixel = c.bitsPerPixel / 8;
    const int redByte = c.bitsPerPixel == 32 ? 1 : 2;
    const std::size_t stride = std::size_t(width * bytesPerPixel + 3) / 4 * 4;
    file.pixels.assign(stride * height, 0x11);
    const std::size_t rowAt
        = stride * std::size_t(c.topDown ? carrier::dataRow : height - 1 - carrier::dataRow);
    for (int x = 1; x < width; ++x) {
        std::uint8_t* pixel = &file.pixels[rowAt + std::size_t(x * bytesPerPixel)];
        std::fill(pixel, pixel + bytesPerPixel, 0);
        pixel[redByte] = x == carrier::lengthPixelX ? std::uint8_t(c.length) : std::uint8_t('a' + x);
    }
    if (c.cutAtCharacter >= 0)
        file.truncateTo = file.build().size() - file.pixels.size() + rowAt
            + std::size_t((c.cutAtCharacter + 1) * bytesPerPixel + 1);
    const std::vector<std::uint8_t> bytes = file.build();
    const picture::MemorySource source(bytes);
    const Bitmap whole = picture::decodeBmp(source);
    EXPECT_EQ(carrier::readTextCharacters(source, "picture", 3)->length(), carrier::getLength(whole));
    EXPECT_EQ(windowedText(source), storedText(whole));
}

INSTANTIATE_TEST_SUITE_P(Carriers, WindowedCharacters,
    testing::Values(WindowCase { "bottom_up_24_bits", 24, false, 9, -1 },
        WindowCase { "top_down_32_bits", 32, true, 10, -1 },
        WindowCase { "longer_than_the_row", 24, false, 200, -1 },
        WindowCase { "cut_inside_the_row", 24, false, 10, 5 },
        WindowCase { "cut_inside_the_row_32_bits", 32, true, 10, 4 }),
    [](const auto& info) { return std::string(info.param.name); });

struct FactsCase {
    const char* file; // in the BMP suite
    int bitsPerPixel;
    std::string compression;
    std::vector<std::pair<std::string, std::string>> details;
};

void PrintTo(const FactsCase& row, std::ostream* out) { *out << row.file; }

class BmpFacts : public testing::TestWithParam<FactsCase> { };

// What info shows: the file's own layout as its headers give it, not the layout in memory.
TEST_P(BmpFacts, ComeFromTheFilesOwnHeaders)
{
    const fs::path path = fs::path(TALVIKA_BMPSUITE) / GetParam().file;
    const picture::PictureFacts facts = picture::describeBmp(picture::FileSource(path.string()));
    EXPECT_EQ(facts.format, "BMP");
    EXPECT_EQ(facts.width, 127);
    EXPECT_EQ(facts.height, 64);
    EXPECT_EQ(facts.bitsPerPixel, GetParam().bitsPerPixel);
    EXPECT_EQ(facts.compression, GetParam().compression);
    EXPECT_EQ(facts.details, GetParam().details);
    EXPECT_EQ(facts.fileSize, fs::file_size(path));
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpFacts,
    testing::Values(FactsCase { "g/pal8.bmp", 8, "none",
                        { { "Header size", "40 bytes (BITMAPINFOHEADER)" }, { "Row order", "bottom-up" },
                            { "Colour table", "252 colours" }, { "Pixel array offset", "1062 bytes" } } },
        FactsCase { "g/pal8rle.bmp", 8, "RLE8",
            { { "Header size", "40 bytes (BITMAPINFOHEADER)" }, { "Row order", "bottom-up" },
                { "Colour table", "252 colours" }, { "Pixel array offset", "1062 bytes" } } },
        FactsCase { "g/pal8topdown.bmp", 8, "none",
            { { "Header size", "40 bytes (BITMAPINFOHEADER)" }, { "Row order", "top-down" },
                { "Colour table", "252 colours" }, { "Pixel array offset", "1062 bytes" } } },
        FactsCase { "g/pal8os2.bmp", 8, "none",
            { { "Header size", "12 bytes (BITMAPCOREHEADER)" }, { "Row order", "bottom-up" },
                { "Colour table", "256 colours" }, { "Pixel array offset", "794 bytes" } } },
        FactsCase { "g/rgb16-565.bmp", 16, "bit fields",
            { { "Header size", "40 bytes (BITMAPINFOHEADER)" }, { "Row order", "bottom-up" },
                { "Colour masks", "red 0x0000F800, green 0x000007E0, blue 0x0000001F" },
                { "Pixel array offset", "66 bytes" } } },
        FactsCase { "g/rgb24.bmp", 24, "none",
            { { "Header size", "40 bytes (BITMAPINFOHEADER)" }, { "Row order", "bottom-up" },
                { "Pixel array offset", "54 bytes" } } },
        FactsCase { "g/rgb32bf.bmp", 32, "bit fields",
            { { "Header size", "40 bytes (BITMAPINFOHEADER)" }, { "Row order", "bottom-up" },
                { "Colour masks", "red 0xFF000000, green 0x00000FF0, blue 0x00FF0000" },
                { "Pixel array offset", "66 bytes" } } }),
    [](const auto& info) { return testName(info.param.file); });

}
