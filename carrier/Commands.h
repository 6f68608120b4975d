#pragma once

#include "CarrierFiles.h"
#include "CarrierImage.h"
#include "CommandView.h"
#include "TextCharacters.h"
#include "TextCodec.h"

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

/// Loads the carrier file and shows its text in the view. Only character pixels that the carrier
/// has are read; the view still shows the stored length. With no resting name, no renames.
void decodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files,
    const TextCodec& codec = windows1251());

}
