// Load, store a text, save, load again: the second load must give back the text, its length,
// the resting name, and every pixel that the text did not cover, with white where the carrier
// had to grow. The commands run on real files in a private folder under TMPDIR, which
// scripts/fuzz.sh points at a RAM disk. Any difference aborts, so that libFuzzer keeps the input.

#include "RecordingView.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "files/DiskInterface.h"
#include "picture/BmpReader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace {

std::filesystem::path folder;
carrier::CarrierFiles carrierFiles;

// Larger carriers are left to the reader's own fuzzer, so that this one stays fast.
constexpr std::uint64_t maxPixels = 1 << 18;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "Round trip: %s\n", what.c_str());
    std::abort();
}

// Durability is not what this fuzzer is about, and flushing every save would make it crawl.
class UnflushedDisk : public files::RealDisk {
public:
    int fsync(int) override { return 0; }
};
UnflushedDisk unflushedDisk;

void removeFolder() { std::filesystem::remove_all(folder); }

picture::Colour expectedPixel(const picture::Bitmap& original, const std::string& text, int x, int y)
{
    const auto length = std::int64_t(text.size());
    if (y == carrier::dataRow && x == carrier::lengthPixelX)
        return picture::Colour(length);
    if (y == carrier::dataRow && x >= 2 && x <= length + 1)
        return static_cast<unsigned char>(text[std::size_t(x - 2)]);
    if (x < original.width() && y < original.height())
        return original.pixel(x, y);
    return picture::whiteColour;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "talvika-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("cannot make a folder in " + base.string());
    folder = pattern;
    carrierFiles = carrier::CarrierFiles::inFolder(folder.string() + "/");
    static files::ScopedDisk useUnflushedDisk(unflushedDisk);
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::optional<picture::Bitmap> original;
    try {
        original = picture::decodeBmp(bytes);
    } catch (const base::Error&) {
        return 0;
    }
    // The text takes its length from two of the input's bytes, up to 510 so that it often
    // outgrows the row, and its bytes from the input itself.
    const std::size_t length = size < 2 ? size : std::size_t(data[size / 2]) + data[size - 1];
    const int width = std::max<int>(original->width(), int(carrier::widthFor(std::int64_t(length))));
    const int height = std::max(original->height(), carrier::dataRow + 1);
    if (std::uint64_t(width) * std::uint64_t(height) > maxPixels)
        return 0;
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = char(data[i % size]);

    std::filesystem::remove(carrierFiles.workingName);
    std::filesystem::remove(carrierFiles.restingName);
    try {
        carrier::CarrierImage writerImage(carrier::freshWidth, carrier::freshHeight);
        writerImage.replace(picture::decodeBmp(bytes));
        RecordingView writer(text);
        carrier::encodeCommand(writer, writerImage, carrierFiles, carrier::rawBytes());

        carrier::CarrierImage readerImage(carrier::freshWidth, carrier::freshHeight);
        RecordingView reader;
        carrier::decodeCommand(reader, readerImage, carrierFiles, carrier::rawBytes());
        if (reader.output != text)
            fail("the text came back as " + std::to_string(reader.output.size()) + " other bytes");
        if (reader.lengthCaption != std::to_string(length))
            fail("the length came back as " + reader.lengthCaption);
        if (!std::filesystem::exists(carrierFiles.restingName)
            || std::filesystem::exists(carrierFiles.workingName))
            fail("the carrier file does not rest under its resting name");

        const picture::Bitmap& loaded = *readerImage.carrier();
        if (loaded.width() != width || loaded.height() != height)
            fail("the carrier came back as " + std::to_string(loaded.width()) + " by "
                + std::to_string(loaded.height()) + " pixels");
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (loaded.pixel(x, y) != expectedPixel(*original, text, x, y))
                    fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " changed");
            }
        }
    } catch (const base::Error& error) {
        fail(std::string("a command failed: ") + error.what());
    }
    return 0;
}
