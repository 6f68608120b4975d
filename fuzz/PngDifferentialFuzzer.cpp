// The PNG reader that decode and info read a carrier through, held to libpng's decisions: the
// same bytes go to decode and info as they read a carrier, and to libpng's read of rows 0 and 1
// (decodePngRow, with its check of the chunk that holds row 1's last byte, and the caps), and
// the two must agree on every file: both refuse it, or both read the same length and text.
// Which words a refusal has is checked by the tests' tables, not here. Any difference, a crash,
// a sanitizer report, a leak or a timeout fails.

#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/TextCharacters.h"
#include "picture/ByteSource.h"
#include "picture/PictureFile.h"
#include "picture/PngReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

// Wider rows take the fuzzer's time for nothing that narrower ones do not show.
constexpr std::int64_t maxFuzzedWidth = std::int64_t(1) << 21;

[[noreturn]] void fail(const char* what, const std::string& ours, const std::string& libpng)
{
    std::fprintf(stderr, "PNG differential: %s\n  ours:   %.200s\n  libpng: %.200s\n", what, ours.c_str(),
        libpng.c_str());
    std::abort();
}

// The length, then the text that the decode command shows: as many characters as the length
// says and the row has, then what the reader reads after them.
std::string textOf(carrier::TextCharacters& characters)
{
    const std::int32_t length = characters.length();
    std::string text = std::to_string(length) + ":";
    const auto count = std::min<std::int64_t>(std::max(length, 0), characters.capacity());
    std::string bytes(std::size_t(count), '\0');
    if (count > 0)
        characters.read(1, { reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size() });
    characters.finish();
    return text + bytes;
}

template<typename Read>
std::optional<std::string> outcomeOf(const Read& read)
{
    try {
        return read();
    } catch (const base::Error&) {
        return std::nullopt;
    }
}

std::string shown(const std::optional<std::string>& outcome) { return outcome ? *outcome : "refused"; }

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const picture::MemorySource source({ data, size });
    if (picture::pictureFormatOf(source) != picture::PictureFormat::png)
        return 0;
    try {
        if (picture::describePng(source, "fuzz").width > maxFuzzedWidth)
            return 0;
    } catch (const base::Error&) {
    }
    const std::optional<std::string> libpng = outcomeOf([&] {
        picture::Bitmap part
            = picture::decodePngRow(source, "fuzz", carrier::dataRow, std::numeric_limits<int>::max());
        return textOf(*carrier::charactersOf(part));
    });
    // Small windows hand many pieces of the row between the decode and its thread; a long row
    // takes larger ones, as the decode's are.
    const std::size_t windowPixels = size < 65536 ? 1 + data[size - 1] % 64 : 8192;
    const std::optional<std::string> decoded
        = outcomeOf([&] { return textOf(*carrier::readTextCharacters(source, "fuzz", windowPixels)); });
    if (decoded != libpng)
        fail(decoded && libpng ? "decode reads another text" : "decode and libpng differ on refusing",
            shown(decoded), shown(libpng));
    const std::optional<std::string> info
        = outcomeOf([&] { return std::to_string(carrier::readStoredLength(source, "fuzz")) + ":"; });
    const std::optional<std::string> libpngLength
        = libpng ? std::optional<std::string>(libpng->substr(0, libpng->find(':') + 1)) : std::nullopt;
    if (info != libpngLength)
        fail(info && libpngLength ? "info reads another length" : "info and libpng differ on refusing",
            shown(info), shown(libpngLength));
    return 0;
}
