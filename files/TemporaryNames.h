#pragma once

#include <string>

namespace files {

/// The name that a save's file carries in its folder while it is written, when the save is to a
/// file called name: ".NAME.talvika-save." and 16 hex digits worked out from the name, so that a
/// later save finds what a killed one left without reading the folder. Slot 0 is used unless
/// another save to the same name runs at the same time; there are slots 0 to 3. A name too long to
/// repeat whole is cut, so the temporary name never passes 255 bytes.
std::string temporaryNameOf(const std::string& name, int slot);

/// How many temporary names of the form above there are for each name.
inline constexpr int temporarySlots = 4;

/// A name of the same form with 16 random digits, for a save whose every slot is taken by files
/// it cannot remove; no later save looks for it.
std::string unpredictableNameOf(const std::string& name);

/// Removes what a killed save left under name's temporary names in the folder, and nothing else.
void removeAbandonedTemporaries(int folder, const std::string& name);

}
