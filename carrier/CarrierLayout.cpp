#include "CarrierLayout.h"

#include "CarrierMessages.h"
#include "base/Messages.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace carrier {

void putLength(platform::Bitmap& carrier, std::int32_t length)
{
    carrier.setPixel(lengthPixelX, dataRow, platform::Colour(length));
}

std::int32_t getLength(const platform::Bitmap& carrier)
{
    return std::int32_t(carrier.pixel(lengthPixelX, dataRow));
}

std::int32_t readStoredLength(const platform::ByteSource& source, const std::string& name)
{
    return getLength(platform::decodePictureRow(source, name, dataRow, lengthPixelX + 1));
}

platform::Bitmap readTextPart(const platform::ByteSource& source, const std::string& name)
{
    // A PNG file's rows come whole out of one compressed stream, so its data row is decompressed
    // once, whole, rather than once for the length and again for the text.
    if (platform::pictureFormatOf(source) == platform::PictureFormat::png)
        return platform::decodePictureRow(source, name, dataRow, std::numeric_limits<int>::max());
    const std::int32_t length = readStoredLength(source, name);
    // Without a text, the part is the length pixel and what lies before it.
    return platform::decodePictureRow(source, name, dataRow, int(widthFor(std::max(length, 0))));
}

CharacterPixels::CharacterPixels(const platform::Bitmap& carrier, std::int64_t count)
    : m_step(std::size_t(carrier.bytesPerPixel()))
    , m_format(carrier.format())
{
    // The commands' loops reach the pixels through raw pointers, so this check must hold in every
    // build.
    if (count < 0 || count > capacity(carrier))
        throw std::out_of_range(messages::characterPixelsOutside(count, capacity(carrier)));
    // Pixel k is (k + 1, 1): column 0, then the length pixel, then the text.
    m_first = count > 0 ? carrier.row(dataRow) + std::size_t(lengthPixelX + 1) * m_step : nullptr;
}

}
