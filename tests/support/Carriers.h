#pragma once

#include "ErrorOf.h"
#include "RecordingView.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "picture/BmpReader.h"

#include <string>

/// The text that the carrier file at path holds, read pixel by pixel.
inline std::string storedText(const std::string& path)
{
    const platform::Bitmap carrier = platform::loadBmpFile(path);
    std::string text;
    for (std::int32_t k = 1; k <= carrier::getLength(carrier); ++k)
        text += char(carrier::getCharacter(carrier, k));
    return text;
}

/// Encodes the text into a fresh carrier saved as the files; the message it ends with, or "no error".
inline std::string encodeText(const carrier::CarrierFiles& files, const std::string& text)
{
    RecordingView view(text);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    return errorOf([&] { carrier::encodeCommand(view, image, files); });
}
