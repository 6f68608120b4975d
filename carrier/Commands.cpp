#include "Commands.h"

#include "CarrierLayout.h"
#include "platform/BmpFile.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace carrier {

namespace {

    void refuseOversizedText(std::size_t length)
    {
        if (std::int64_t(length) > maxTextLength)
            throw platform::Error(textTooLongMessage(std::to_string(length)));
    }

    void refuseOversizedCarrier(std::int64_t width, std::int64_t height)
    {
        if (std::uint64_t(width) * std::uint64_t(height) > platform::maxPixels)
            throw platform::Error("The text needs a picture of " + std::to_string(width) + " by "
                + std::to_string(height) + " pixels, more than the " + std::to_string(platform::maxPixels)
                + " pixels a carrier may have");
    }

}

void encodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files, const TextCodec& codec)
{
    const std::string bytes = codec.toBytes(view.sourceText());
    refuseOversizedText(bytes.size());
    const auto length = std::int32_t(bytes.size());
    const platform::Bitmap* present = image.carrier();
    const std::int64_t width
        = std::max<std::int64_t>(present ? present->width() : image.freshWidth(), widthFor(length));
    const std::int64_t height
        = std::max<std::int64_t>(present ? present->height() : image.freshHeight(), dataRow + 1);
    refuseOversizedCarrier(width, height);

    view.setProgressRange(length);
    view.setProgressPosition(0);

    platform::Bitmap& carrier = image.forWriting();
    carrier.enlarge(int(width), int(height));
    putLength(carrier, length);
    view.showLength(length);

    CharacterPixels pixels(carrier, length);
    for (std::int32_t k = 1; k <= length; ++k) {
        pixels.put(k, std::uint8_t(bytes[std::size_t(k - 1)]));
        view.setProgressPosition(k);
        view.repaint();
    }

    platform::saveBmpFile(carrier, files.workingName);
    if (!files.restingName.empty())
        platform::renameNoReplace(files.workingName, files.restingName);
}

void decodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files, const TextCodec& codec)
{
    view.clearOutput();
    if (!files.restingName.empty())
        platform::renameNoReplace(files.restingName, files.workingName);
    image.load(files.currentName());
    platform::Bitmap& carrier = *image.carrier();

    const std::int32_t length = getLength(carrier);
    if (length < 0)
        throw platform::Error("TProgressBar property out of range");
    const auto count = std::int32_t(std::min<std::int64_t>(length, capacity(carrier)));
    view.setProgressRange(count);
    view.setProgressPosition(0);
    view.showLength(length);

    const CharacterPixels pixels(carrier, count);
    for (std::int32_t k = 1; k <= count; ++k) {
        view.appendOutput(codec.toText(pixels.get(k)));
        view.setProgressPosition(k);
        view.repaint();
    }

    if (!files.restingName.empty())
        platform::renameNoReplace(files.workingName, files.restingName);
}

}
