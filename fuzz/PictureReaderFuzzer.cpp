// The cover readers for PNG and JPEG on arbitrary bytes, headers first, then a PNG file's
// leading rows as a carrier's text is read, then the whole picture. A refusal is a fine outcome; a crash, a
// sanitizer report, a leak, a timeout or an allocation beyond the memory limit is not. What loads must be a
// picture in the carrier's layout that the BMP writer can save.

#include "base/Error.h"
#include "picture/BmpWriter.h"
#include "picture/ByteSource.h"
#include "picture/JpegReader.h"
#include "picture/PictureFile.h"
#include "picture/PngReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// An honest 64 KiB PNG of 1-bit pixels can hold 2^29 of them, whose store of 1.5 GiB is beyond
// the fuzzer's memory limit; larger pictures are left to the hostile-file table.
constexpr std::int64_t maxFuzzedPixels = std::int64_t(1) << 24;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "Picture reader: %s\n", what);
    std::abort();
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
        try {
            const platform::Bitmap row = platform::decodePngRow(source, "fuzz", 1, 1 << 20);
            if (row.height() > 2)
                fail("a row read gave more rows than it asked for");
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
