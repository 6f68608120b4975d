// The BMP reader on arbitrary bytes. A refusal is a fine outcome; a crash, a sanitizer report,
// a leak, a timeout or an allocation beyond the memory limit is not. What loads must also be
// savable, since the encode command writes back whatever it loaded, and the text part that the
// command-line decode reads alone must hold the whole picture's length and characters.

#include "Carriers.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "picture/ByteSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fputs(what, stderr);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    picture::Bitmap bitmap;
    try {
        bitmap = picture::decodeBmp({ data, size });
    } catch (const base::Error&) {
        return 0;
    }
    if (!bitmap.isEmpty()) {
        const auto headers = picture::bmpHeaders(bitmap);
        if (headers.size() < 54 || headers[0] != 'B' || headers[1] != 'M')
            fail("bmpHeaders gave no BMP file header\n");
    }
    // A picture that loads whole also gives its text part, with the same text.
    picture::Bitmap part;
    try {
        part = carrier::readTextPart(picture::MemorySource({ data, size }), "picture");
    } catch (const base::Error&) {
        fail("the text part is refused where the whole picture loads\n");
    }
    const std::int32_t length = carrier::getLength(bitmap);
    if (carrier::getLength(part) != length)
        fail("the text part has another length than the whole picture\n");
    if (storedText(part) != storedText(bitmap))
        fail("the text part has other characters than the whole picture\n");
    return 0;
}
