// The cover readers for PNG and JPEG on arbitrary bytes, headers first, then a PNG file's
// leading rows as a carrier's text is read, whole and as a stream, which must agree where both
// read the row, then the whole picture. A refusal is a fine outcome; a crash, a
// sanitizer report, a leak, a timeout or an allocation beyond the memory limit is not. What loads must be a
// picture in the carrier's layout that the BMP writer can save.

#include "base/Error.h"
#include "picture/BmpWriter.h"
#include "picture/ByteSource.h"
#include "picture/JpegReader.h"
#include "picture/PictureFile.h"
#include "picture/PngReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// An honest 64 KiB PNG of 1-bit pixels can hold 2^29 of them, whose store of 1.5 GiB is beyond
// the fuzzer's memory limit; larger pictures are left to the hostile-file table.
constexpr std::int64_t maxFuzzedPixels = std::int64_t(1) << 24;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "Picture reader: %s\n", what);
    std::abort();
}

// Reads the row stream to its end in pieces of growing size, each pixel checked against the row
// that decodePngRow read, where it read one.
void compareStream(platform::PngRowStream& stream, const platform::Bitmap* row)
{
    if (row && row->width() != stream.width())
        fail("the row stream and the row read differ in width");
    const platform::Bitmap::Format& format = stream.format();
    const auto step = std::size_t(format.bitsPerPixel / 8);
    std::vector<std::uint8_t> piece;
    for (int x = 0, size = 1; x < stream.width(); size = size * 2 + 1) {
        const int count = std::min(size, stream.width() - x);
        piece.resize(std::size_t(count) * step);
        stream.read(piece.data(), std::size_t(count));
        for (int i = 0; row && i < count; ++i)
            if (format.load(piece.data() + std::size_t(i) * step) != row->pixel(x + i, 1))
                fail("the row stream and the row read differ in a pixel");
        x += count;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const platform::MemorySource source({ data, size });
    const platform::PictureFormat format = platform::pictureFormatOf(source);
    if (format != platform::PictureFormat::png && format != platform::PictureFormat::jpeg)
        return 0;
    try {
        const platform::PictureFacts facts = format == platform::PictureFormat::png
            ? platform::describePng(source, "fuzz")
            : platform::describeJpeg(source, "fuzz");
        if (facts.width * facts.height > maxFuzzedPixels)
            return 0;
    } catch (const platform::Error&) {
    }
    if (format == platform::PictureFormat::png) {
        std::optional<platform::Bitmap> row;
        try {
            row = platform::decodePngRow(source, "fuzz", 1, 1 << 20);
            if (row->height() > 2)
                fail("a row read gave more rows than it asked for");
        } catch (const platform::Error&) {
        }
        try {
            if (const auto stream = platform::openPngRow(source, "fuzz", 1))
                compareStream(*stream, row ? &*row : nullptr);
        } catch (const platform::Error&) {
        }
    }
    try {
        const platform::Bitmap bitmap = platform::decodePicture(source, "fuzz");
        const int bits = bitmap.format().bitsPerPixel;
        if (bitmap.isEmpty() || (bits != 24 && bits != 32))
            fail("a loaded picture is empty or not in the carrier's layout");
        const auto headers = platform::bmpHeaders(bitmap);
        if (headers.size() < 54 || headers[0] != 'B' || headers[1] != 'M')
            fail("bmpHeaders gave no BMP file header");
    } catch (const platform::Error&) {
    }
    return 0;
}
