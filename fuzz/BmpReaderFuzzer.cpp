// The BMP reader on arbitrary bytes. A refusal is a fine outcome; a crash, a sanitizer report,
// a leak, a timeout or an allocation beyond the memory limit is not. What loads must also be
// savable, since the encode command writes back whatever it loaded.

#include "platform/BmpFile.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const platform::Bitmap bitmap = platform::decodeBmp({ data, size });
        if (!bitmap.isEmpty()) {
            const auto headers = platform::bmpHeaders(bitmap);
            if (headers.size() < 54 || headers[0] != 'B' || headers[1] != 'M') {
                std::fputs("bmpHeaders gave no BMP file header\n", stderr);
                std::abort();
            }
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
