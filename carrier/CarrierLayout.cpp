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

void putCharacter(platform::Bitmap& carrier, std::int32_t k, std::uint8_t byte)
{
    carrier.setPixel(k + 1, dataRow, byte);
}

std::int32_t getLength(const platform::Bitmap& carrier)
{
    return std::int32_t(carrier.pixel(lengthPixelX, dataRow));
}

std::uint8_t getCharacter(const platform::Bitmap& carrier, std::int32_t k)
{
    return std::uint8_t(carrier.pixel(k + 1, dataRow));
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

platform::Bitmap loadTextPart(const std::string& path, platform::Links links)
{
    return readTextPart(platform::FileSource(path, links), path);
}

CharacterPixels::CharacterPixels(platform::Bitmap& carrier, std::int64_t count)
    : m_step(std::size_t(carrier.bytesPerPixel()))
    , m_red(carrier.format().redByte)
    , m_green(carrier.format().greenByte)
    , m_blue(carrier.format().blueByte)
    , m_alpha(carrier.format().alphaByte())
{
    // The commands' loops write through raw pointers, so this check must hold in every build.
    if (count < 0 || count > capacity(carrier))
        throw std::out_of_range(messages::characterPixelsOutside(count, capacity(carrier)));
    m_first = count > 0 ? carrier.row(dataRow) + 2 * m_step : nullptr;
}

}
