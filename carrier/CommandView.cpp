/*
 * Shows a window of characters one by one, for views that do not override this.
 */
#include "CommandView.h"

namespace carrier {

void CommandView::showCharacters(
    std::int32_t first, std::span<const std::uint8_t> bytes, const CharacterTexts& texts)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        appendOutput(texts[bytes[i]]);
        // With first 4097, i of 2 gives position 4099.
        setProgressPosition(first + std::int32_t(i));
        repaint();
    }
}

}
