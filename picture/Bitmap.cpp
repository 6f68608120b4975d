#include "Bitmap.h"

#include "base/Error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace platform {

namespace {

    std::size_t roundedToHugePages(std::size_t size)
    {
        return (size + hugePageSize - 1) / hugePageSize * hugePageSize;
    }

    // A large carrier's store lies in transparent huge pages where the system offers them: the
    // 816 MiB carrier of a 16 MiB text is otherwise faulted in 4 KiB at a time, which costs
    // more than filling it or reading the file into it. It is mapped from the system, which
    // hands out zeroed pages only when they are first touched: a picture starts black, and rows
    // that nobody writes, such as those above the data row of a text part, cost no memory.
    std::uint8_t* mapStore(std::size_t size)
    {
        // Mapped one huge page longer, so that the store can start on a huge-page boundary.
        const std::size_t rounded = roundedToHugePages(size);
        void* mapped = ::mmap(
            nullptr, rounded + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        auto* start = static_cast<std::uint8_t*>(mapped);
        const std::size_t skip
            = (hugePageSize - reinterpret_cast<std::uintptr_t>(start) % hugePageSize) % hugePageSize;
        if (skip > 0)
            ::munmap(start, skip);
        if (hugePageSize - skip > 0)
            ::munmap(start + skip + rounded, hugePageSize - skip);
#ifdef MADV_HUGEPAGE
        ::madvise(start + skip, rounded, MADV_HUGEPAGE);
#endif
        return start + skip;
    }

}

void Bitmap::FreeStore::operator()(std::uint8_t* pixels) const
{
    if (mappedSize > 0)
        ::munmap(pixels, roundedToHugePages(mappedSize));
    else
        std::free(pixels);
}

Bitmap::Bitmap(int width, int height, Layout layout)
    : m_width(width)
    , m_height(height)
    , m_layout(std::move(layout))
    , m_stride(strideFor(width, m_layout.format.bitsPerPixel))
{
    if (width < 0 || height < 0 || exceedsPixelCap(std::uint64_t(width), std::uint64_t(height)))
        throw Error(messages::invalidBitmap);
    const std::size_t size = m_stride * std::size_t(height);
    if (size == 0)
        return;
    // Every store starts black. A small one is cleared by calloc; a large one is mapped, and the
    // system clears each page only when it is first touched, so a caller that writes every byte
    // does not pay for clearing a gigabyte first.
    if (size < hugePageSize) {
        m_pixels
            = std::unique_ptr<std::uint8_t[], FreeStore>(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    } else {
        m_pixels = std::unique_ptr<std::uint8_t[], FreeStore>(mapStore(size), FreeStore(size));
    }
    if (!m_pixels)
        throw Error(messages::systemError(ENOMEM));
}

Bitmap Bitmap::white(int width, int height)
{
    Bitmap bitmap(width, height, Layout {});
    for (int y = 0; y < height; ++y)
        bitmap.fillWhite(0, width, y);
    return bitmap;
}

Bitmap Bitmap::black(int width, int height, Layout layout)
{
    return Bitmap(width, height, std::move(layout));
}

void Bitmap::fillWhite(int fromX, int toX, int y)
{
    std::uint8_t* line = row(y);
    const int bytes = bytesPerPixel();
    if (bytes == 3) {
        std::memset(line + std::size_t(fromX) * 3, 0xFF, std::size_t(toX - fromX) * 3);
    } else {
        std::uint8_t whitePixel[4];
        const Format& pixelFormat = format();
        std::memset(whitePixel, pixelFormat.spareByte, 4);
        whitePixel[pixelFormat.redByte] = whitePixel[pixelFormat.greenByte] = whitePixel[pixelFormat.blueByte]
            = 0xFF;
        std::uint32_t word;
        std::memcpy(&word, whitePixel, 4);
        for (int x = fromX; x < toX; ++x)
            std::memcpy(line + std::size_t(x) * 4, &word, 4);
    }
    const std::size_t used = std::size_t(m_width) * std::size_t(bytes);
    std::memset(line + used, 0, m_stride - used);
}

Colour Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return invalidColour;
    const std::uint8_t* p = row(y) + std::size_t(x) * std::size_t(bytesPerPixel());
    const Format& pixelFormat = format();
    return Colour(p[pixelFormat.redByte]) | Colour(p[pixelFormat.greenByte]) << 8
        | Colour(p[pixelFormat.blueByte]) << 16;
}

void Bitmap::setPixel(int x, int y, Colour colour)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    format().store(row(y) + std::size_t(x) * std::size_t(bytesPerPixel()), colour);
}

void Bitmap::enlarge(int width, int height)
{
    if (width <= m_width && height <= m_height)
        return;
    width = std::max(width, m_width);
    height = std::max(height, m_height);
    Bitmap larger(width, height, m_layout);
    const std::size_t oldRowBytes = std::size_t(m_width) * std::size_t(bytesPerPixel());
    for (int y = 0; y < height; ++y) {
        if (y < m_height) {
            std::memcpy(larger.row(y), row(y), oldRowBytes);
            larger.fillWhite(m_width, width, y);
        } else {
            larger.fillWhite(0, width, y);
        }
    }
    *this = std::move(larger);
}

}
