#pragma once

#include "PngInflatedRow.h"

#include <memory>
#include <string>

namespace picture {

/// Row y of a PNG file whose compressed stream starts afresh every png::independentPiece bytes up
/// to the piece that holds the row's last byte, as encode writes its carriers, read on threads
/// side by side: every piece up to the row's end is inflated and checked before this returns, so
/// that it decides what a read in order decides, and then the row's own pieces are inflated again
/// as it is read, a few ahead, so that neither the row nor the pieces before it are held. Nothing
/// for any other file, where row y is the last row, or where a read in order might decide
/// otherwise; the row stream then reads the file in order, and refuses what it refuses.
std::unique_ptr<PngRowStream> openPngRowInPieces(
    const ByteSource& source, const std::string& name, const PngRowStart& start, int y);

}
