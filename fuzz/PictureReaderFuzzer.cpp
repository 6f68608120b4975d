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
#include "picture/PngRowStream.h"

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
void compareStream(picture::PngRowStream& stream, const picture::Bitmap* row)
{
    if (row && row->width() != stream.width())
        fail("the row stream and the row read differ in width");
    const std::size_t step = stream.bytesPerPixel();
    std::vector<std::uint8_t> piece;
    for (int x = 0, size = 1; x < stream.width(); size = size * 2 + 1) {
        const int count = std::min(size, stream.width() - x);
        piece.resize(std::size_t(count) * step);
        stream.read(piece.data(), std::size_t(count));
        for (int i = 0; row && i < count; ++i)
            if (stream.colourOf(piece.data() + std::size_t(i) * step) != row->pixel(x + i, 1))
                fail("the row stream and the row read differ in a pixel");
        x += count;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const picture::MemorySource source({ data, size });
    const picture::PictureFormat format = picture::pictureFormatOf(source);
    if (format != picture::PictureFormat::png && format != picture::PictureFormat::jpeg)
        return 0;
    try {
        const picture::PictureFacts facts = format == picture::PictureFormat::png
            ? picture::describePng(source, "fuzz")
            : picture::describeJpeg(source, "fuzz");
        if (facts.width * facts.height > maxFuzzedPixels)
            return 0;
    } catch (const base::Error&) {
    }
    if (format == picture::PictureFormat::png) {
        std::optional<picture::Bitmap> row;
        try {
            row = picture::decodePngRow(source, "fuzz", 1, 1 << 20);
            if (row->height() > 2)
                fail("a row read gave more rows than it asked for");
        } catch (const base::Error&) {
        }
        try {
            if (const auto stream = picture::openPngRow(source, "fuzz", 1))
                compareStream(*stream, row ? &*row : nullptr);
        } catch (const base::Error&) {
        }
    }
    try {
        const picture::Bitmap bitmap = picture::decodePicture(source, "fuzz");
        const int bits = bitmap.format().bitsPerPixel;
        if (bitmap.isEmpty() || (bits != 24 && bits != 32))
            fail("a loaded picture is empty or not in the carrier's layout");
        const auto headers = picture::bmpHeaders(bitmap);
        if (headers.size() < 54 || headers[0] != 'B' || headers[1] != 'M')
            fail("bmpHeaders gave no BMP file header");
    } catch (const base::Error&) {
    }
    return 0;
}
