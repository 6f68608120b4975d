/*
 * Opens a row by trying the reader in pieces first, then the one in order.
 */
#include "PngRowStream.h"

#include "PngInflatedRow.h"
#include "PngRowInPieces.h"

namespace picture {

std::unique_ptr<PngRowStream> openPngRow(const ByteSource& source, const std::string& name, int y)
{
    const std::optional<PngRowStart> start = findPngRowStart(source, name, y);
    if (!start)
        return nullptr;
    // Null here refuses nothing: the same start, passed as const, then serves the read in order.
    if (std::unique_ptr<PngRowStream> pieces = openPngRowInPieces(source, name, *start, y))
        return pieces;
    auto row = std::make_unique<PngInflatedRow>(source, name, *start, y);
    if (!row->startRow(y))
        return nullptr;
    return row;
}

}
