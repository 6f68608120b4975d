// A picture from a stream is read as far as its headers say its pixels reach: a BMP file of a
// few kilobytes followed by an endless stream costs those kilobytes, not the 2 GiB that a picture
// may have, and its text still comes back.

#include "BmpBuilder.h"
#include "FakeDisk.h"
#include "TempFolder.h"
#include "carrier/CarrierLayout.h"
#include "carrier/TextCharacters.h"
#include "files/InputFile.h"
#include "picture/BmpReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves every read of a pipe from the file's bytes and then from an endless run of 0x55,
// counting what it hands out.
struct EndlessStream : FakeDisk {
    explicit EndlessStream(std::vector<std::uint8_t> start) : bytes(std::move(start)) { }
    ssize_t read(int fd, void* data, std::size_t size) override
    {
        struct stat status { };
        if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
            return RealDisk::read(fd, data, size);
        // A pipe hands out at most what it holds at once.
        size = std::min<std::size_t>(size, 1 << 20);
        auto* out = static_cast<std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i, ++served)
            out[i] = served < bytes.size() ? bytes[served] : 0x55;
        return ssize_t(size);
    }
    std::vector<std::uint8_t> bytes;
    std::uint64_t served = 0;
};

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    std::string readEnd() const { return "/proc/self/fd/" + std::to_string(ends[0]); }
    int ends[2] = { -1, -1 };
};

TEST(StreamEnd, IsWhereTheHeadersSayThePixelsEnd)
{
    // A carrier of 1000 by 17 pixels, about 50 KB, holding "streamed".
    BmpBuilder file;
    file.width = 1000;
    file.height = 17;
    file.pixels = BmpBuilder::rows24(1000, 17, [](int x, int y) -> std::uint32_t {
        const std::string text = "streamed";
        if (y != carrier::dataRow || x == 0)
            return 0xFFFFFF;
        if (x == carrier::lengthPixelX)
            return std::uint32_t(text.size());
        return x - 2 < int(text.size()) ? std::uint32_t(std::uint8_t(text[std::size_t(x - 2)])) : 0xFFFFFF;
    });
    const std::vector<std::uint8_t> bytes = file.build();
    EndlessStream disk(bytes);
    Pipe pipe;
    const files::InputFile input(pipe.readEnd(), files::Links::follow, files::Kinds::streamsToo);
    ASSERT_TRUE(input.isStream());

    const files::StreamBytes read = input.readAtMost(std::uint64_t(1) << 31, 0, picture::bmpDataEnd);
    EXPECT_EQ(read.size(), bytes.size());
    EXPECT_EQ(disk.served, bytes.size());
    const picture::MemorySource source(read.bytes());
    const auto characters = carrier::readTextCharacters(source, "standard input");
    ASSERT_EQ(characters->length(), 8);
    std::string text(8, '\0');
    characters->read(1, { reinterpret_cast<std::uint8_t*>(text.data()), text.size() });
    EXPECT_EQ(text, "streamed");
}

// A stream that is no BMP file, or whose headers have not yet been read, is read to its limit.
TEST(StreamEnd, IsTheLimitWhereTheHeadersTellNothing)
{
    EndlessStream disk({ 'G', 'I', 'F', '8', '9', 'a' });
    Pipe pipe;
    const files::InputFile input(pipe.readEnd(), files::Links::follow, files::Kinds::streamsToo);
    const files::StreamBytes read = input.readAtMost(3 << 20, 0, picture::bmpDataEnd);
    EXPECT_EQ(read.size(), (3u << 20) + 1);
}

}
