#pragma once

#include "ErrorOf.h"
#include "RecordingView.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "carrier/TextCharacters.h"
#include "picture/BmpReader.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

/// The bytes of the text a carrier holds, read as the decode command reads them: as many as its
/// length pixel says and its row has.
inline std::string storedText(const picture::Bitmap& carrier)
{
    const std::int32_t length = carrier::getLength(carrier);
    const auto count = std::min<std::int64_t>(std::max(length, 0), carrier::capacity(carrier));
    const carrier::CharacterPixels pixels(carrier, count);
    std::string text;
    text.reserve(std::size_t(count));
    for (std::int32_t k = 1; k <= count; ++k)
        text += char(pixels.get(k));
    return text;
}

/// The bytes of the text a decode reads of a carrier picture, taken two at a time from windows of
/// three pixels, so that reads straddle windows as a long text's do, and then what the decode
/// reads after them. A long text takes windows of more pixels.
inline std::string windowedText(const picture::ByteSource& source, std::size_t windowPixels = 3)
{
    const auto characters = carrier::readTextCharacters(source, "picture", windowPixels);
    const auto count = std::min<std::int64_t>(std::max(characters->length(), 0), characters->capacity());
    std::string text(std::size_t(count), '\0');
    for (std::int32_t first = 1; first <= count; first += 2) {
        const auto n = std::size_t(std::min<std::int64_t>(2, count - first + 1));
        characters->read(first, { reinterpret_cast<std::uint8_t*>(&text[std::size_t(first - 1)]), n });
    }
    characters->finish();
    return text;
}

/// The bytes of the text that the carrier file at path holds.
inline std::string storedText(const std::string& path) { return storedText(picture::loadBmpFile(path)); }

/// Encodes the text into a fresh carrier saved as the files; the message it ends with, or "no error".
inline std::string encodeText(const carrier::CarrierFiles& files, const std::string& text)
{
    RecordingView view(text);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    return errorOf([&] { carrier::encodeCommand(view, image, files); });
}

/// Decodes the files' carrier into a fresh holder; the text it shows, or the message it ends with.
inline std::string decodeText(const carrier::CarrierFiles& files)
{
    RecordingView view;
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    const std::string error = errorOf([&] { carrier::decodeCommand(view, image, files); });
    return error == "no error" ? view.output : error;
}

/// A text that the round-trip tables store and read back, named for the test's output.
struct CarrierText {
    const char* name;
    std::string text;
};

inline void PrintTo(const CarrierText& row, std::ostream* out) { *out << row.name; }

/// The texts that a carrier must give back exactly, whatever file it is saved in.
inline std::vector<CarrierText> carrierTexts()
{
    std::string everyCharacter;
    for (int b = 1; b < 256; ++b)
        everyCharacter += carrier::windows1251().toText(std::uint8_t(b));
    return { { "empty", "" }, { "latin", "abc" }, { "russian_lines", "Исходный текст\r\nвторая строка\r\n" },
        { "every_windows1251_character", everyCharacter }, { "exactly_the_row", std::string(503, 'x') },
        { "wider_than_the_row", std::string(5000, 'y') } };
}
