// The cover readers for PNG and JPEG: the PNG suite against its reference pixels, JPEG pictures
// made by cjpeg against djpeg and against their source, what the headers say, and the table of
// hostile pictures. What is checked is the BMP file the encode command would save.

#include "Carriers.h"
#include "ExpectedPixels.h"
#include "HostileFiles.h"
#include "PngBuilder.h"
#include "TempFolder.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "picture/ByteSource.h"
#include "picture/JpegReader.h"
#include "picture/PictureFile.h"
#include "picture/PngReader.h"
#include "picture/PngRowStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using picture::Bitmap;

namespace {

std::uint32_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[offset + std::size_t(i)];
    return value;
}

// A saved BMP file's pixels as raw 8-bit RGBA, top row first, read from the file's bytes
// alone; alpha is 255 where the file has no alpha mask.
struct SavedPixels {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint8_t> rgba;
};

SavedPixels savedPixels(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> file = picture::bmpHeaders(bitmap);
    const auto pixels = bitmap.pixelArray();
    file.insert(file.end(), pixels.begin(), pixels.end());

    SavedPixels saved;
    saved.width = int(littleEndian(file, 18, 4));
    const auto height = std::int32_t(littleEndian(file, 22, 4));
    saved.height = std::abs(height);
    saved.bitsPerPixel = int(littleEndian(file, 28, 2));
    const std::size_t pixelOffset = littleEndian(file, 10, 4);
    const std::size_t bytesPerPixel = std::size_t(saved.bitsPerPixel / 8);
    const std::size_t stride = (std::size_t(saved.width) * bytesPerPixel + 3) / 4 * 4;
    const bool alphaMask = saved.bitsPerPixel == 32 && littleEndian(file, 14, 4) >= 56
        && littleEndian(file, 30, 4) == 3 && littleEndian(file, 14 + 52, 4) == 0xFF000000;
    if (saved.bitsPerPixel == 32) {
        // The masks this reader relies on: blue, green, red and alpha bytes in that order.
        EXPECT_EQ(littleEndian(file, 14 + 40, 4), 0x00FF0000u);
        EXPECT_EQ(littleEndian(file, 14 + 48, 4), 0x000000FFu);
    }
    for (int y = 0; y < saved.height; ++y) {
        const int fileRow = height < 0 ? y : saved.height - 1 - y;
        const std::uint8_t* row = file.data() + pixelOffset + stride * std::size_t(fileRow);
        for (int x = 0; x < saved.width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * bytesPerPixel;
            saved.rgba.insert(saved.rgba.end(), { p[2], p[1], p[0], alphaMask ? p[3] : std::uint8_t(255) });
        }
    }
    return saved;
}

// The first pixel where two RGBA pictures of this width differ beyond the tolerance, as
// "x,y: expected r g b a, got r g b a"; empty when they agree.
std::string firstDifference(const std::vector<std::uint8_t>& expected,
    const std::vector<std::uint8_t>& actual, int width, int tolerance = 0)
{
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.size()) + " bytes instead of "
            + std::to_string(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(int(expected[i]) - int(actual[i])) <= tolerance)
            continue;
        const std::size_t pixel = i / 4;
        std::ostringstream text;
        text << pixel % std::size_t(width) << "," << pixel / std::size_t(width) << ": expected";
        for (std::size_t c = 0; c < 4; ++c)
            text << " " << int(expected[pixel * 4 + c]);
        text << ", got";
        for (std::size_t c = 0; c < 4; ++c)
            text << " " << int(actual[pixel * 4 + c]);
        return text.str();
    }
    return {};
}

// Whether a PNG file records transparency: an alpha channel in its colour type, or a tRNS chunk.
bool recordsTransparency(const std::vector<std::uint8_t>& png)
{
    if (png[25] & 4)
        return true;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16
            | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)) == "tRNS")
            return true;
        at += 12 + std::size_t(length);
    }
    return false;
}

std::vector<std::string> pngSuiteNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(TALVIKA_PNGSUITE, error))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PngSuite : public testing::TestWithParam<std::string> { };

TEST(PngSuiteFolder, HoldsTheSuite)
{
    EXPECT_GE(pngSuiteNames().size(), 60u) << "looked in " << TALVIKA_PNGSUITE;
}

// Every file loads; it is saved with alpha exactly where it records transparency, and its saved
// pixels are the reference's samples, alpha included.
TEST_P(PngSuite, LoadsAndKeepsTheStoredSamples)
{
    const fs::path path = fs::path(TALVIKA_PNGSUITE) / (GetParam() + ".png");
    const SavedPixels saved
        = savedPixels(picture::decodePicture(picture::FileSource(path.string()), path.string()));
    EXPECT_EQ(saved.bitsPerPixel, recordsTransparency(readFileBytes(path.string())) ? 32 : 24);
    const fs::path reference = fs::path(TALVIKA_PNGSUITE) / "reference" / (GetParam() + ".rgba");
    if (fs::exists(reference)) {
        EXPECT_EQ(firstDifference(readFileBytes(reference.string()), saved.rgba, saved.width), "");
    }
}

struct ResolutionCase {
    const char* name;
    std::uint8_t unit; // of the pHYs chunk: 1 for metres, 0 for none
    std::uint32_t savedResolution;
};

void PrintTo(const ResolutionCase& row, std::ostream* out) { *out << row.name; }

class PngResolution : public testing::TestWithParam<ResolutionCase> { };

// A resolution in pixels per metre carries over into the saved header; one without a unit, which
// only gives the pixels' shape, does not.
TEST_P(PngResolution, CarriesOverOnlyInMetres)
{
    PngBuilder file;
    file.samples = std::vector<std::uint8_t>(12, 7);
    std::vector<std::uint8_t> resolution = PngBuilder::bigEndian32(2835);
    const std::vector<std::uint8_t> vertical = PngBuilder::bigEndian32(3780);
    resolution.insert(resolution.end(), vertical.begin(), vertical.end());
    resolution.push_back(GetParam().unit);
    file.beforePixels.push_back({ "pHYs", resolution });
    const std::vector<std::uint8_t> info
        = picture::decodePicture(file.build(), "picture").savedHeader().infoHeader;
    ASSERT_GE(info.size(), 32u);
    const auto field = [&](std::size_t at) {
        return std::uint32_t(info[at]) | std::uint32_t(info[at + 1]) << 8 | std::uint32_t(info[at + 2]) << 16
            | std::uint32_t(info[at + 3]) << 24;
    };
    EXPECT_EQ(field(24), GetParam().savedResolution ? 2835u : 0u) << "horizontal";
    EXPECT_EQ(field(28), GetParam().savedResolution) << "vertical";
}

INSTANTIATE_TEST_SUITE_P(Units, PngResolution,
    testing::Values(ResolutionCase { "metres", 1, 3780 }, ResolutionCase { "no_unit", 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Row y read from a PNG row stream in pieces of 1, 2, 3, 5, 8 … pixels, against the whole
// picture's row: empty where every colour, and alpha where the file has an alpha channel, is the
// same. (A transparent colour gives the whole picture alpha, and the stream the stored colour.)
std::string streamedRowDifference(picture::PngRowStream& row, const Bitmap& whole, int y)
{
    if (row.width() != whole.width())
        return "width " + std::to_string(row.width());
    const picture::Bitmap::Format& format = row.format();
    const std::size_t step = row.bytesPerPixel();
    const auto wholeStep = std::size_t(whole.bytesPerPixel());
    std::vector<std::uint8_t> piece;
    int x = 0;
    for (int size = 1, next = 2; x < whole.width(); std::swap(size, next), next += size) {
        const int count = std::min(size, whole.width() - x);
        piece.assign(std::size_t(count) * step, 0);
        row.read(piece.data(), std::size_t(count));
        for (int i = 0; i < count; ++i, ++x) {
            const std::uint8_t* pixel = piece.data() + std::size_t(i) * step;
            const std::uint8_t* expected = whole.row(y) + std::size_t(x) * wholeStep;
            if (row.colourOf(pixel) != whole.pixel(x, y)
                || (!row.palette() && format.alphaByte() >= 0
                    && pixel[format.alphaByte()] != expected[whole.format().alphaByte()]))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// A row read alone, as decode reads a carrier's text, has that row of the whole picture and black
// rows above it, in every colour type, depth and interlacing of the suite, and cut to a width.
TEST_P(PngSuite, RowsReadAloneAgreeWithTheWholePicture)
{
    const std::vector<std::uint8_t> bytes
        = readFileBytes((fs::path(TALVIKA_PNGSUITE) / (GetParam() + ".png")).string());
    const picture::MemorySource source(bytes);
    const Bitmap whole = picture::decodePicture(source, "picture");
    for (const int y : { 0, 1, whole.height() - 1 }) {
        for (const int width : { whole.width(), 3 }) {
            const Bitmap row = picture::decodePngRow(source, "picture", y, width);
            ASSERT_EQ(row.width(), std::min(width, whole.width()));
            ASSERT_EQ(row.height(), y + 1);
            for (int x = 0; x < row.width(); ++x) {
                ASSERT_EQ(row.pixel(x, y), whole.pixel(x, y)) << "pixel " << x << "," << y;
                if (y > 0) {
                    ASSERT_EQ(row.pixel(x, 0), 0u) << "pixel " << x << ",0";
                }
            }
        }
    }
    EXPECT_EQ(carrier::getLength(carrier::readTextPart(source, "picture")), carrier::getLength(whole));
    // So does a row that the file lets decode stream.
    for (const int y : { 0, 1, whole.height() - 1 }) {
        if (const std::unique_ptr<picture::PngRowStream> row = picture::openPngRow(source, "picture", y)) {
            EXPECT_EQ(streamedRowDifference(*row, whole, y), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuite, testing::ValuesIn(pngSuiteNames()),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

struct RowStreamCase {
    const char* name;
    std::uint8_t colourType;
    std::uint8_t filter; // of every row
    bool streams;
    std::vector<PngBuilder::Chunk> beforePixels = {};
};

void PrintTo(const RowStreamCase& row, std::ostream* out) { *out << row.name; }

// A palette of 100 colours whose red is not the index, so that a pixel's red comes from its
// colour; the random indices past it read as black.
std::vector<std::uint8_t> shortPalette()
{
    std::vector<std::uint8_t> entries;
    for (int i = 0; i < 100; ++i)
        entries.insert(entries.end(), { std::uint8_t(255 - i), std::uint8_t(i), 7 });
    return entries;
}

class PngRowStreamFile : public testing::TestWithParam<RowStreamCase> { };

// decode streams the data row of an 8-bit truecolour or palette file that is not interlaced, where the row
// is filtered by nothing or by its left neighbours: read in pieces of any size, it has the whole
// picture's pixels. Other filters need the row above, and those files are read whole; either
// way decode reads the text of the whole picture. The rows hold pseudo-random samples, so that
// every filter's output differs from its input.
TEST_P(PngRowStreamFile, ReadsTheRowInPiecesOfAnySize)
{
    const RowStreamCase& c = GetParam();
    PngBuilder file;
    file.width = 41;
    file.height = 3;
    file.colourType = c.colourType;
    file.filters = { c.filter };
    file.beforePixels = c.beforePixels;
    file.pixelChunkSize = 16;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < file.width * file.height * file.filterStep(); ++i) {
        state = state * 1103515245 + 12345;
        file.samples.push_back(std::uint8_t(state >> 16));
    }
    // The length pixel says 30 characters in truecolour, more than the row holds in grayscale.
    const std::size_t lengthPixel = (file.width + 1) * file.filterStep();
    file.samples[lengthPixel] = 30, file.samples[lengthPixel + 1] = 0, file.samples[lengthPixel + 2] = 0;
    const std::vector<std::uint8_t> bytes = file.build();
    const picture::MemorySource source(bytes);
    const Bitmap whole = picture::decodePicture(source, "picture");

    const std::unique_ptr<picture::PngRowStream> row = picture::openPngRow(source, "picture", 1);
    EXPECT_EQ(row != nullptr, c.streams);
    if (row) {
        EXPECT_EQ(streamedRowDifference(*row, whole, 1), "");
    }
    EXPECT_EQ(carrier::readStoredLength(source, "picture"), carrier::getLength(whole));
    const std::string text = storedText(whole);
    EXPECT_EQ(windowedText(source), text);
    // Characters read out of order, back and forth across windows of four, come from their own
    // pixels too.
    const auto characters = carrier::readTextCharacters(source, "picture", 4);
    for (const std::int32_t first : { 20, 1, 9, 10, 27, 2 }) {
        std::array<std::uint8_t, 3> bytes {};
        characters->read(first, bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text.substr(std::size_t(first - 1), 3))
            << "from character " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, PngRowStreamFile,
    testing::Values(RowStreamCase { "truecolour_unfiltered", 2, 0, true },
        RowStreamCase { "truecolour_filtered_by_the_left_pixel", 2, 1, true },
        RowStreamCase { "alpha_unfiltered", 6, 0, true },
        RowStreamCase { "alpha_filtered_by_the_left_pixel", 6, 1, true },
        RowStreamCase { "one_transparent_colour", 2, 1, true, { { "tRNS", { 0, 10, 0, 20, 0, 30 } } } },
        RowStreamCase { "truecolour_filtered_by_the_row_above", 2, 2, false },
        RowStreamCase { "truecolour_filtered_by_the_average", 2, 3, false },
        RowStreamCase { "alpha_filtered_by_paeth", 6, 4, false }, RowStreamCase { "grayscale", 0, 0, false },
        RowStreamCase { "grayscale_with_alpha", 4, 1, false },
        RowStreamCase { "palette_unfiltered", 3, 0, true, { { "PLTE", shortPalette() } } },
        RowStreamCase { "palette_filtered_by_the_left_pixel", 3, 1, true, { { "PLTE", shortPalette() } } },
        RowStreamCase { "palette_with_transparency", 3, 1, true,
            { { "PLTE", shortPalette() }, { "tRNS", { 0, 128, 255 } } } },
        RowStreamCase { "palette_filtered_by_the_row_above", 3, 2, false, { { "PLTE", shortPalette() } } }),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> decodedRgba(const PngBuilder& file)
{
    return savedPixels(picture::decodePicture(file.build(), "picture")).rgba;
}

TEST(PngSamples, SixteenBitsNarrowToTheNearestEightBitValue)
{
    const std::vector<std::uint16_t> values { 0x0000, 0x0080, 0x0081, 0x7FFF, 0x8080, 0xFF7F, 0xFFFF };
    PngBuilder file;
    file.width = std::uint32_t(values.size());
    file.height = 1;
    file.bitDepth = 16;
    file.colourType = 0;
    std::vector<std::uint8_t> expected;
    for (std::uint16_t value : values) {
        file.samples.insert(file.samples.end(), { std::uint8_t(value >> 8), std::uint8_t(value) });
        const auto nearest = std::uint8_t(std::lround(value / 257.0));
        expected.insert(expected.end(), { nearest, nearest, nearest, 255 });
    }
    EXPECT_EQ(firstDifference(expected, decodedRgba(file), file.width), "");
}

// A gamma chunk describes the samples; it does not change them.
TEST(PngSamples, AGammaChunkChangesNoSample)
{
    PngBuilder file;
    file.width = 3;
    file.height = 1;
    file.samples = { 10, 100, 200, 0, 128, 255, 1, 2, 254 };
    file.beforePixels = { { "gAMA", PngBuilder::bigEndian32(20000) } };
    EXPECT_EQ(
        firstDifference({ 10, 100, 200, 255, 0, 128, 255, 255, 1, 2, 254, 255 }, decodedRgba(file), 3), "");
}

// A picture made by cjpeg from a source picture, and how it must come back.
struct JpegCase {
    std::string name;
    std::string options; // for cjpeg
    bool grayscale = false;
    int width = 61;
    int height = 37;
};

void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }

// A smooth source picture of red, green and blue ramps, which JPEG keeps within a few levels.
std::vector<std::uint8_t> sourcePicture(const JpegCase& c)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const auto r = std::uint8_t(40 + x * 3);
            const auto g = std::uint8_t(30 + y * 4);
            const auto b = std::uint8_t(200 - x - y);
            if (c.grayscale)
                rgba.insert(rgba.end(), { r, r, r, 255 });
            else
                rgba.insert(rgba.end(), { r, g, b, 255 });
        }
    }
    return rgba;
}

std::vector<std::uint8_t> netpbm(const JpegCase& c, const std::vector<std::uint8_t>& rgba)
{
    const std::string header = std::string(c.grayscale ? "P5\n" : "P6\n") + std::to_string(c.width) + " "
        + std::to_string(c.height) + "\n255\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        file.push_back(rgba[i]);
        if (!c.grayscale)
            file.insert(file.end(), { rgba[i + 1], rgba[i + 2] });
    }
    return file;
}

// The pixels of a binary PPM or PGM file as RGBA.
std::vector<std::uint8_t> netpbmRgba(const std::vector<std::uint8_t>& file)
{
    std::istringstream header(
        std::string(file.begin(), file.begin() + std::ptrdiff_t(std::min<std::size_t>(file.size(), 64))));
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    header >> magic >> width >> height >> maximum;
    const auto start = std::size_t(header.tellg()) + 1;
    const std::size_t channels = magic == "P5" ? 1 : 3;
    std::vector<std::uint8_t> rgba;
    for (std::size_t at = start; at + channels <= file.size(); at += channels) {
        if (channels == 1)
            rgba.insert(rgba.end(), { file[at], file[at], file[at], 255 });
        else
            rgba.insert(rgba.end(), { file[at], file[at + 1], file[at + 2], 255 });
    }
    return rgba;
}

class JpegPictures : public testing::TestWithParam<JpegCase> {
protected:
    TempFolder folder;

    void run(const std::string& command)
    {
        const std::string line = "cd '" + folder.path() + "' && " + command + " 2>errors";
        ASSERT_EQ(std::system(line.c_str()), 0) << command << ": "
                                                << std::string(readFileBytes(folder.file("errors")).begin(),
                                                       readFileBytes(folder.file("errors")).end());
    }

    // The picture made by cjpeg from the source picture.
    std::vector<std::uint8_t> made()
    {
        writeFileBytes(folder.file("source.pnm"), netpbm(GetParam(), sourcePicture(GetParam())));
        run("cjpeg " + GetParam().options + " -outfile picture.jpg source.pnm");
        return readFileBytes(folder.file("picture.jpg"));
    }
};

// The same library's own decoder gives the same pixels, byte for byte, and they lie within a few
// levels of the source picture: no channel is swapped, no row is shifted.
TEST_P(JpegPictures, MatchTheLibrarysDecoderAndTheirSource)
{
    const std::vector<std::uint8_t> jpeg = made();
    const SavedPixels saved
        = savedPixels(picture::decodePicture(picture::FileSource(folder.file("picture.jpg")), "picture.jpg"));
    EXPECT_EQ(saved.bitsPerPixel, 24);
    run("djpeg -pnm -outfile decoded.pnm picture.jpg");
    EXPECT_EQ(
        firstDifference(netpbmRgba(readFileBytes(folder.file("decoded.pnm"))), saved.rgba, saved.width), "");
    EXPECT_EQ(firstDifference(sourcePicture(GetParam()), saved.rgba, saved.width, 8), "");
}

// Wherever the file is cut, inside the headers, inside a scan or just before the end marker,
// it is refused, naming the file.
TEST_P(JpegPictures, CutAnywhereIsRefused)
{
    const std::vector<std::uint8_t> jpeg = made();
    for (const std::size_t length :
        { std::size_t(100), jpeg.size() / 2, jpeg.size() * 9 / 10, jpeg.size() - 2 }) {
        try {
            picture::decodePicture(std::span(jpeg.data(), length), "cover.jpg");
            ADD_FAILURE() << "cut to " << length << " bytes, it loaded";
        } catch (const base::Error& error) {
            EXPECT_EQ(std::string(error.what()),
                "Cannot read the JPEG picture \"cover.jpg\": the file ends too early")
                << "cut to " << length << " bytes";
        }
    }
}

// A source that cannot be read past its first bytes, as a file on a failing disk: the system's
// cause, which the source throws, is what the refusal gives.
namespace {

    class FailingSource : public picture::ByteSource {
    public:
        FailingSource(std::span<const std::uint8_t> bytes, std::uint64_t readable)
            : m_bytes(bytes)
            , m_readable(readable)
        {
        }
        std::uint64_t size() const override { return m_bytes.size(); }
        std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override
        {
            if (offset + size > m_readable)
                throw base::Error("Cannot read file \"cover.jpg\". Input/output error.");
            return m_bytes.readAt(offset, data, size);
        }

    private:
        picture::MemorySource m_bytes;
        std::uint64_t m_readable;
    };

}

TEST_P(JpegPictures, AFailedReadIsRefusedWithItsCause)
{
    const std::vector<std::uint8_t> jpeg = made();
    EXPECT_EQ(errorOf([&] { picture::decodePicture(FailingSource(jpeg, jpeg.size() / 2), "cover.jpg"); }),
        "Cannot read the JPEG picture \"cover.jpg\": Cannot read file \"cover.jpg\". Input/output error.");
}

INSTANTIATE_TEST_SUITE_P(Made, JpegPictures,
    testing::Values(JpegCase { "baseline", "-quality 95" },
        JpegCase { "progressive", "-quality 95 -progressive" },
        JpegCase { "full_colour_resolution", "-quality 95 -sample 1x1" },
        JpegCase { "arithmetic_coding", "-quality 95 -arithmetic" },
        JpegCase { "restart_markers", "-quality 95 -restart 1" },
        JpegCase { "grayscale", "-quality 95 -grayscale", true },
        JpegCase { "grayscale_progressive", "-quality 95 -grayscale -progressive", true },
        JpegCase { "one_pixel", "-quality 95", false, 1, 1 }),
    [](const testing::TestParamInfo<JpegCase>& info) { return info.param.name; });

}

namespace {

std::string describe(const picture::PictureFacts& facts)
{
    std::string text = facts.format + " " + std::to_string(facts.width) + "x" + std::to_string(facts.height)
        + ", " + std::to_string(facts.bitsPerPixel) + " bits, " + facts.compression;
    for (const auto& [name, value] : facts.details)
        text += "; " + name + ": " + value;
    return text;
}

struct FactsCase {
    std::string name;
    std::string file; // in the PNG suite, or made by cjpeg with these options when it ends in ".jpg"
    std::string expected;
    std::string cjpegOptions;
};

void PrintTo(const FactsCase& c, std::ostream* out) { *out << c.name; }

class CoverFacts : public testing::TestWithParam<FactsCase> { };

// What info shows comes from the headers alone and says what encode would make of the file.
TEST_P(CoverFacts, TellWhatTheHeadersSay)
{
    const FactsCase& c = GetParam();
    TempFolder folder;
    std::string path = std::string(TALVIKA_PNGSUITE) + "/" + c.file;
    if (c.file.ends_with(".jpg")) {
        JpegCase picture { c.name, c.cjpegOptions, c.cjpegOptions.find("-grayscale") != std::string::npos };
        writeFileBytes(folder.file("source.pnm"), netpbm(picture, sourcePicture(picture)));
        path = folder.file(c.file);
        const std::string command
            = "cjpeg " + c.cjpegOptions + " -outfile '" + path + "' '" + folder.file("source.pnm") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    const picture::MemorySource source(bytes);
    const picture::PictureFacts facts = picture::pictureFormatOf(source) == picture::PictureFormat::png
        ? picture::describePng(source, c.file)
        : picture::describeJpeg(source, c.file);
    EXPECT_EQ(describe(facts), c.expected);
    EXPECT_EQ(facts.fileSize, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Files, CoverFacts,
    testing::Values(
        FactsCase { "png_palette", "basn3p04.png",
            "PNG 32x32, 4 bits, deflate; Colour type: palette; Bits per sample: 4; Interlacing: none; "
            "Transparency: none; Cover saved as: 24 bits a pixel",
            "" },
        FactsCase { "png_interlaced_rgba", "ibasn6a16.png",
            "PNG 32x32, 64 bits, deflate; Colour type: truecolour with alpha; Bits per sample: 16; "
            "Interlacing: "
            "Adam7; Transparency: alpha channel; Cover saved as: 32 bits a pixel, with alpha",
            "" },
        FactsCase { "png_transparent_colour", "ftbrn2c08.png",
            "PNG 32x32, 24 bits, deflate; Colour type: truecolour; Bits per sample: 8; Interlacing: none; "
            "Transparency: one transparent colour; Cover saved as: 32 bits a pixel, with alpha",
            "" },
        FactsCase { "jpeg_progressive", "picture.jpg",
            "JPEG 61x37, 24 bits, progressive; Colour space: YCbCr; Sampling: 4:2:0; Cover saved as: 24 bits "
            "a pixel",
            "-progressive" },
        FactsCase { "jpeg_full_colour_resolution", "picture.jpg",
            "JPEG 61x37, 24 bits, baseline; Colour space: YCbCr; Sampling: 4:4:4; Cover saved as: 24 bits "
            "a pixel",
            "-sample 1x1" },
        FactsCase { "jpeg_half_width_colour", "picture.jpg",
            "JPEG 61x37, 24 bits, baseline; Colour space: YCbCr; Sampling: 4:2:2; Cover saved as: 24 bits "
            "a pixel",
            "-sample 2x1" },
        // A sampling without a common name is given by its factors.
        FactsCase { "jpeg_half_height_colour", "picture.jpg",
            "JPEG 61x37, 24 bits, baseline; Colour space: YCbCr; Sampling: 1×2, 1×1, 1×1; Cover saved as: 24 "
            "bits a pixel",
            "-sample 1x2" },
        FactsCase { "jpeg_grayscale", "picture.jpg",
            "JPEG 61x37, 8 bits, baseline; Colour space: grayscale; Sampling: one component; Cover saved as: "
            "24 "
            "bits a pixel",
            "-grayscale" }),
    [](const testing::TestParamInfo<FactsCase>& info) { return info.param.name; });

class HostilePicture : public testing::TestWithParam<HostileFile> { };

TEST_P(HostilePicture, IsRefusedOrReadSafely)
{
    const HostileFile& file = GetParam();
    if (!file.refusal.empty()) {
        try {
            picture::decodePicture(file.bytes, "picture");
            ADD_FAILURE() << "loaded";
        } catch (const base::Error& error) {
            EXPECT_EQ(error.what(), file.refusal);
        }
        return;
    }
    const Bitmap loaded = picture::decodePicture(file.bytes, "picture");
    EXPECT_EQ(differenceFromExpected(file, loaded), "");
}

// decode reads a PNG carrier's leading rows alone. What it reads is as sound as a whole load's:
// a damaged carrier is refused with the same message, a file that loads gives the same length,
// and only what follows the leading rows may go unread.
TEST_P(HostilePicture, IsReadAsACarrierAsSafely)
{
    const HostileFile& file = GetParam();
    const picture::MemorySource source(file.bytes);
    if (!file.name.starts_with("png_")) {
        // A JPEG file is never a carrier: it is refused as the BMP reader refuses it.
        std::string refusal = "no error";
        try {
            picture::decodeBmp(source);
        } catch (const base::Error& error) {
            refusal = error.what();
        }
        try {
            carrier::readTextPart(source, "picture");
            ADD_FAILURE() << "a JPEG file was read as a carrier";
        } catch (const base::Error& error) {
            EXPECT_EQ(error.what(), refusal);
        }
        return;
    }
    std::optional<Bitmap> part;
    try {
        part = carrier::readTextPart(source, "picture");
    } catch (const base::Error& error) {
        // A false header may be refused for what the leading rows lack rather than the whole.
        EXPECT_NE(file.refusal, "") << "a sound file refused: " << error.what();
        if (file.name.starts_with("png_carrier_")) {
            EXPECT_EQ(error.what(), file.refusal);
        }
        return;
    }
    if (file.name.starts_with("png_carrier_")) {
        EXPECT_EQ(file.refusal, "") << "a damaged carrier's text was read";
    }
    if (file.refusal.empty() && file.height > carrier::dataRow) {
        EXPECT_EQ(carrier::getLength(*part),
            std::int32_t(expectedColour(file, carrier::lengthPixelX, carrier::dataRow)));
    }
}

// The command-line decode streams a PNG carrier's data row where it can, a window at a time, with
// the next window inflated on a thread of its own: it refuses a damaged carrier with the same
// message, also where the damage lies inside the text, beyond where it read the length, and from
// a file that the text part reads it gives the same text.
TEST_P(HostilePicture, IsStreamedAsACarrierAsSafely)
{
    const HostileFile& file = GetParam();
    if (!file.name.starts_with("png_"))
        return;
    const picture::MemorySource source(file.bytes);
    std::string text;
    const std::string refusal = errorOf([&] { text = windowedText(source); });
    if (file.name.starts_with("png_carrier_")) {
        EXPECT_EQ(refusal, file.refusal.empty() ? "no error" : file.refusal);
    }
    // info reads the data row as decode does, so a length before the damage is no answer.
    EXPECT_EQ(errorOf([&] { carrier::readStoredLength(source, "picture"); }), refusal);
    std::optional<Bitmap> part;
    errorOf([&] { part = carrier::readTextPart(source, "picture"); });
    if (refusal == "no error" && part) {
        EXPECT_EQ(text, storedText(*part));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePicture, testing::ValuesIn(hostilePictures()),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

}
