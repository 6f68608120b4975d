#include "Bitmap.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "files/MappedMemory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace picture {

Bitmap::Bitmap(int width, int height, Layout layout)
    : m_width(width)
    , m_height(height)
    , m_layout(std::move(layout))
    , m_stride(strideFor(width, m_layout.format.bitsPerPixel))
{
    if (width < 0 || height < 0 || exceedsPixelCap(std::uint64_t(width), std::uint64_t(height)))
        throw base::Error(base::messages::invalidBitmap);
    const std::size_t size = m_stride * std::size_t(height);
    if (size == 0)
        return;
    // Every store starts black. A small one is cleared by calloc; a large one is mapped, and the
    // system clears each page only when it is first touched, so a caller that writes every byte
    // does not pay for clearing a gigabyte first.
    if (size < files::hugePageSize) {
        m_pixels = std::unique_ptr<std::uint8_t[], files::MemoryRelease>(
            static_cast<std::uint8_t*>(std::calloc(size, 1)));
    } else {
        // A large carrier's store lies in huge pages, and rows that nobody writes, such as those
        // above the data row of a text part, cost no memory.
        m_pixels = std::unique_ptr<std::uint8_t[], files::MemoryRelease>(
            files::mapMemory(size, 0, files::Commitment::counted), files::MemoryRelease(size));
    }
    if (!m_pixels)
        throw base::Error(base::messages::systemError(ENOMEM));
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
    return format().load(row(y) + std::size_t(x) * std::size_t(bytesPerPixel()));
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
