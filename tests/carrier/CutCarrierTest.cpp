// A carrier file cut short, at every byte of a tiny carrier in each of the layouts a decode reads
// a piece at a time: the text part that the command-line program reads holds exactly the pixels
// the file holds whole, so that it prints those characters alone and can tell how many of the
// stored ones they are, and whether the length pixel is there at all.

#include "BmpBuilder.h"
#include "PngBuilder.h"
#include "RecordingView.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "carrier/TextCharacters.h"
#include "picture/BmpReader.h"
#include "picture/ByteSource.h"

#include <gtest/gtest.h>

namespace {

constexpr int width = 8;
constexpr int height = 3;
const std::string text = "abcdef"; // fills the row of a carrier 8 pixels wide

// Row 1 of the carrier as indices or colours: column 0, the length pixel, then the text.
std::uint8_t rowValue(int x)
{
    return x == 0                    ? 0
        : x == carrier::lengthPixelX ? std::uint8_t(text.size())
                                     : std::uint8_t(text[std::size_t(x - 2)]);
}

// A 256-colour table whose entry i has red i, so that an index is the byte it stands for.
std::vector<std::uint32_t> redRamp()
{
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 256; ++i)
        palette.push_back(i << 16);
    return palette;
}

struct Carrier {
    std::vector<std::uint8_t> bytes;
    std::uint64_t rowStart; // where row 1's first pixel lies in the file
    int storedBits; // what one pixel of row 1 takes in the file
};

Carrier uncompressed(int bitsPerPixel, bool topDown)
{
    BmpBuilder file;
    file.width = width;
    file.height = topDown ? -height : height;
    file.bitsPerPixel = std::uint16_t(bitsPerPixel);
    if (bitsPerPixel == 8)
        file.palette = redRamp();
    const std::size_t stride = std::size_t(width * bitsPerPixel / 8 + 3) / 4 * 4;
    file.pixels.assign(stride * height, 0xEE);
    const std::size_t rowAt
        = stride * std::size_t(topDown ? carrier::dataRow : height - 1 - carrier::dataRow);
    for (int x = 0; x < width; ++x) {
        std::uint8_t* pixel = &file.pixels[rowAt + std::size_t(x * bitsPerPixel / 8)];
        if (bitsPerPixel == 8) {
            pixel[0] = rowValue(x);
            continue;
        }
        std::fill(pixel, pixel + bitsPerPixel / 8, 0);
        pixel[2] = rowValue(x);
    }
    const std::vector<std::uint8_t> bytes = file.build();
    return { bytes, bytes.size() - file.pixels.size() + rowAt, bitsPerPixel };
}

// RLE8, each pixel of row 1 a run of one: two bytes a pixel.
Carrier runLength()
{
    BmpBuilder file;
    file.width = width;
    file.height = height;
    file.bitsPerPixel = 8;
    file.compression = 1;
    file.palette = redRamp();
    file.pixels = { width, 0xEE, 0, 0 }; // row 2, the bottom one, then its end
    const std::size_t rowAt = file.pixels.size();
    for (int x = 0; x < width; ++x)
        file.pixels.insert(file.pixels.end(), { 1, rowValue(x) });
    file.pixels.insert(file.pixels.end(), { 0, 0, width, 0xEE, 0, 1 });
    const std::vector<std::uint8_t> bytes = file.build();
    return { bytes, bytes.size() - file.pixels.size() + rowAt, 16 };
}

struct CutCase {
    const char* name;
    Carrier (*carrier)();
};

void PrintTo(const CutCase& row, std::ostream* out) { *out << row.name; }

class CutCarrier : public testing::TestWithParam<CutCase> { };

// The command's decode of the bytes, as talvika-cli decodes a picture from a stream.
std::string decoded(std::span<const std::uint8_t> bytes)
{
    const picture::MemorySource source(bytes);
    RecordingView view;
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight,
        [&](const std::string& name, files::Links) { return carrier::readTextCharacters(source, name); });
    carrier::decodeCommand(view, image, carrier::CarrierFiles::fromStream("picture"));
    return view.output;
}

TEST_P(CutCarrier, HoldsTheWholePixelsBeforeTheCutAndShowsTheirCharacters)
{
    const Carrier whole = GetParam().carrier();
    for (std::size_t cut = whole.rowStart; cut <= whole.bytes.size(); ++cut) {
        const std::span<const std::uint8_t> bytes(whole.bytes.data(), cut);
        const std::int64_t pixels = std::clamp<std::int64_t>(
            std::int64_t((cut - whole.rowStart) * 8 / std::uint64_t(whole.storedBits)), 0, width);
        const auto characters = carrier::readTextCharacters(picture::MemorySource(bytes), "picture");
        EXPECT_EQ(characters->pixelsHeld(), pixels) << "cut to " << cut << " bytes";
        EXPECT_EQ(characters->holdsLength(), pixels > carrier::lengthPixelX) << "cut to " << cut << " bytes";
        EXPECT_EQ(decoded(bytes), text.substr(0, std::size_t(std::max<std::int64_t>(pixels - 2, 0))))
            << "cut to " << cut << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CutCarrier,
    testing::Values(CutCase { "bottom_up_24_bits", [] { return uncompressed(24, false); } },
        CutCase { "top_down_32_bits", [] { return uncompressed(32, true); } },
        CutCase { "palette_8_bits", [] { return uncompressed(8, false); } },
        CutCase { "run_length_8_bits", runLength }),
    [](const auto& info) { return std::string(info.param.name); });

// A cut PNG file is refused wherever it is cut, and never decodes to less than its text.
TEST(CutPngCarrier, IsRefusedOrWhole)
{
    PngBuilder file;
    file.width = width;
    file.height = height;
    file.samples.assign(std::size_t(width * height * 3), 0xEE);
    for (int x = 0; x < width; ++x) {
        std::uint8_t* pixel = &file.samples[std::size_t((carrier::dataRow * width + x) * 3)];
        pixel[0] = rowValue(x);
        pixel[1] = pixel[2] = 0;
    }
    const std::vector<std::uint8_t> whole = file.build();
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::span<const std::uint8_t> bytes(whole.data(), cut);
        try {
            EXPECT_EQ(decoded(bytes), text) << "cut to " << cut << " bytes";
        } catch (const base::Error&) {
            EXPECT_LT(cut, whole.size());
        }
    }
}

// A stream is read as far as the headers say its pixels reach, and no further.
struct EndCase {
    const char* name;
    std::vector<std::uint8_t> (*file)();
    std::optional<std::uint64_t> end;
};

void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

class DataEnd : public testing::TestWithParam<EndCase> { };

TEST_P(DataEnd, IsWhereTheHeadersSayThePixelsEnd)
{
    const std::vector<std::uint8_t> file = GetParam().file();
    EXPECT_EQ(picture::bmpDataEnd(file), GetParam().end);
    // What no byte of the file has told yet is not known.
    EXPECT_EQ(picture::bmpDataEnd(std::span(file.data(), 20)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Files, DataEnd,
    testing::Values(EndCase { "uncompressed", [] { return uncompressed(24, false).bytes; }, 54 + 24 * 3 },
        EndCase { "followed_by_more_bytes",
            [] {
                std::vector<std::uint8_t> bytes = uncompressed(24, false).bytes;
                bytes.resize(bytes.size() + 1000, 0x55);
                return bytes;
            },
            54 + 24 * 3 },
        EndCase { "palette", [] { return uncompressed(8, false).bytes; }, 54 + 1024 + 8 * 3 },
        // Two bytes a pixel and two for each row's end and the picture's.
        EndCase { "run_length", [] { return runLength().bytes; }, 54 + 1024 + (8 * 2 + 2) * 3 + 2 },
        // Headers that the reader refuses end the stream where they are.
        EndCase { "refused_headers",
            [] {
                BmpBuilder file;
                file.planes = 2;
                file.pixels.assign(16, 0);
                return file.build();
            },
            54 + 16 },
        EndCase { "no_bmp_file", [] { return PngBuilder().build(); }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

}
