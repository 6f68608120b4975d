#pragma once

#include "CarrierFiles.h"
#include "CarrierImage.h"
#include "CommandView.h"
#include "TextCharacters.h"
#include "TextCodec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace carrier {

/// The shape of both commands, as the window's buttons and the command-line program run them.
using Command
    = void (*)(CommandView& view, CarrierImage& image, const CarrierFiles& files, const TextCodec& codec);

/// Stores the view's source text in the carrier and saves it as the carrier file. The carrier
/// widens (and grows to two rows) when the text does not fit its row. A text that the codec
/// cannot store, or that is longer than the length pixel can count, is refused before anything
/// changes. With no resting name, the file keeps the working name.
void encodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files,
    const TextCodec& codec = windows1251());

/// How a decode shows the count characters of a carrier's text: each one's text appended to
/// the view, then its position reported and the view repainted.
using CharacterLoop
    = void (*)(CommandView& view, TextCharacters& text, std::int32_t count, const TextCodec& codec);

/// The character loop for a view of the class View. For a view whose class is final, its calls
/// are bound and may be inlined, which the longest text's 16 million characters feel.
template<class View>
void showCharacters(View& view, TextCharacters& text, std::int32_t count, const TextCodec& codec)
{
    // The characters are read a window at a time, so that a long text costs a window of memory
    // here; each is still appended, counted and shown on its own.
    std::array<std::uint8_t, 4096> window;
    // A byte's text depends on the byte alone, so the codec is asked once for each.
    std::array<std::string_view, 256> texts;
    for (std::size_t byte = 0; byte < texts.size(); ++byte)
        texts[byte] = codec.toText(std::uint8_t(byte));
    for (std::int32_t first = 1; first <= count; first += std::int32_t(window.size())) {
        const auto n = std::size_t(std::min<std::int64_t>(window.size(), std::int64_t(count) - first + 1));
        text.read(first, std::span(window.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            view.appendOutput(texts[window[i]]);
            view.setProgressPosition(first + std::int32_t(i));
            view.repaint();
        }
    }
}

/// Loads the carrier file and shows its text in the view. Only character pixels that the carrier
/// has are read; the view still shows the stored length. With no resting name, no renames.
void decodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files,
    const TextCodec& codec = windows1251());
/// The same, with the characters shown by the given loop.
void decodeCommandWith(CharacterLoop loop, CommandView& view, CarrierImage& image, const CarrierFiles& files,
    const TextCodec& codec);

}
