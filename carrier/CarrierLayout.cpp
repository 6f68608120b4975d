#include "CarrierLayout.h"

#include "CarrierMessages.h"
#include "base/Messages.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace carrier {

void putLength(picture::Bitmap& carrier, std::int32_t length)
{
    carrier.setPixel(lengthPixelX, dataRow, picture::Colour(length));
}

std::int32_t getLength(const picture::Bitmap& carrier)
{
    return std::int32_t(carrier.pixel(lengthPixelX, dataRow));
}

namespace {

    // The length pixel of a picture read as its row alone.
    std::int32_t lengthInRow(const picture::ByteSource& source, const std::string& name)
    {
        return getLength(picture::decodePictureRow(source, name, dataRow, int(widthFor(0))));
    }

}

std::int32_t readLength(picture::PngRowStream& row)
{
    if (row.width() <= lengthPixelX)
        return std::int32_t(picture::invalidColour);
    // The pixels up to the first character's, so that the stream is then at that one.
    std::array<std::uint8_t, 4 * characterX(1)> pixels {};
    row.read(pixels.data(), characterX(1));
    return std::int32_t(row.colourOf(pixels.data() + std::size_t(lengthPixelX) * row.bytesPerPixel()));
}

std::int32_t readStoredLength(const picture::ByteSource& source, const std::string& name)
{
    // A PNG file's length pixel is read without the rest of its row.
    if (picture::pictureFormatOf(source) == picture::PictureFormat::png) {
        if (const std::unique_ptr<picture::PngRowStream> row = picture::openPngRow(source, name, dataRow)) {
            const std::int32_t length = readLength(*row);
            // The length is the row's only if the row is sound to its end.
            row->finish();
            return length;
        }
    }
    return lengthInRow(source, name);
}

std::int64_t pixelsHeldInDataRow(const picture::ByteSource& source)
{
    if (picture::pictureFormatOf(source) == picture::PictureFormat::png)
        return std::numeric_limits<std::int64_t>::max();
    return picture::heldPixelsOfBmpRow(source, dataRow);
}

picture::Bitmap readTextPart(const picture::ByteSource& source, const std::string& name)
{
    // A PNG file's rows come whole out of one compressed stream, so its data row is decompressed
    // once, whole, rather than once for the length and again for the text.
    if (picture::pictureFormatOf(source) == picture::PictureFormat::png)
        return picture::decodePictureRow(source, name, dataRow, std::numeric_limits<int>::max());
    const std::int32_t length = lengthInRow(source, name);
    // Without a text, the part is the length pixel and what lies before it.
    return picture::decodePictureRow(source, name, dataRow, int(widthFor(std::max(length, 0))));
}

CharacterPixels::CharacterPixels(const picture::Bitmap& carrier, std::int64_t count)
    : m_step(std::size_t(carrier.bytesPerPixel()))
    , m_format(carrier.format())
{
    // The commands' loops reach the pixels through raw pointers, so this check must hold in every
    // build.
    if (count < 0 || count > capacity(carrier))
        throw std::out_of_range(messages::characterPixelsOutside(count, capacity(carrier)));
    m_first = count > 0 ? carrier.row(dataRow) + std::size_t(characterX(1)) * m_step : nullptr;
}

}
