#include "PngInflatedRow.h"

#include "PngFormat.h"
#include "PngSession.h"

#include <algorithm>
#include <stdexcept>

namespace picture {

namespace {

    // libpng hands zlib a pixel chunk this much at a time (PNG_IDAT_READ_SIZE). zlib decodes as
    // far ahead as the input it holds allows, even once the output it was asked for is out, so
    // fed the same pieces it meets the same damage at the end of a row as libpng's read does.
    constexpr std::size_t libpngInputSlice = 8192;
    static_assert(png::pixelPiece % libpngInputSlice == 0, "a slice never spans two pieces");
    // What libpng inflates into at a time after the picture's last row, to find the stream's end.
    constexpr std::size_t libpngCheckBuffer = 1024;

    enum RowFilter : std::uint8_t { none = 0, sub = 1, filterCount = 5 };

}

Bitmap::Format pngSampleFormat(int bytesPerPixel)
{
    Bitmap::Format format;
    format.redByte = 0;
    format.blueByte = 2;
    if (bytesPerPixel == 4) {
        format.bitsPerPixel = 32;
        format.spareByte = 0xFF;
    }
    return format;
}

PngInflatedRow::PngInflatedRow(const ByteSource& source, const std::string& name, const PngRowStart& start,
    int y, const std::optional<PngFreshStart>& from)
    : m_walker(source, name)
    , m_start(start)
    , m_inflater(from ? -MAX_WBITS : 0)
    , m_bytesPerPixel(std::size_t(start.bytesPerPixel))
    , m_format(pngSampleFormat(start.bytesPerPixel))
    , m_rowBytes(start.rowBytes())
    , m_lastRow(std::uint32_t(y) + 1 == start.height)
{
    if (from) {
        // Blocks with no header, which libpng's check of the first byte never sees.
        m_started = true;
        m_fromPosition = from->position;
        enterChunk(from->chunk);
    } else {
        // libpng is told not to check the stream's checksum, which follows the last row.
        inflateValidate(&m_inflater.stream(), 0);
        enterChunk(start.firstChunk);
    }
}

void PngInflatedRow::read(std::uint8_t* pixels, std::size_t count)
{
    const std::uint64_t bytes = std::uint64_t(count) * m_bytesPerPixel;
    if (bytes > m_rowBytes - m_rowDone)
        throw std::out_of_range("PNG row stream: pixels past the end of the row");
    inflateInto(pixels, std::size_t(bytes));
    if (m_filter == sub)
        addLeftNeighbours(pixels, std::size_t(bytes));
    m_rowDone += bytes;
}

void PngInflatedRow::readBytes(std::uint8_t* bytes, std::size_t size)
{
    if (m_filter != none)
        throw std::logic_error("PNG row stream: bytes of a filtered row");
    if (size > m_rowBytes - m_rowDone)
        throw std::out_of_range("PNG row stream: bytes past the end of the row");
    inflateInto(bytes, size);
    m_rowDone += size;
}

void PngInflatedRow::finish()
{
    skip(m_rowBytes - m_rowDone);
    m_rowDone = m_rowBytes;
    if (m_lastRow)
        findStreamEnd();
}

bool PngInflatedRow::startRow(int y)
{
    const std::uint64_t stride = m_start.stride();
    const std::uint64_t rowAt = std::uint64_t(y) * stride;
    if (position() > rowAt) {
        if (position() >= rowAt + stride)
            throw std::logic_error("PNG row stream: a fresh start past the row");
        m_filter = none;
        m_rowDone = position() - rowAt - 1;
        return true;
    }
    while (position() < rowAt) {
        // The rest of a row whose filter byte came before a fresh start.
        if (const std::uint64_t inRow = position() % stride; inRow != 0) {
            skip(stride - inRow);
            continue;
        }
        std::uint8_t filter = 0;
        inflateInto(&filter, 1, true);
        skip(m_rowBytes);
        if (filter >= filterCount)
            png::refuse(m_walker.name(), messages::badRowFilter);
    }
    inflateInto(&m_filter, 1, true);
    return m_filter == none || m_filter == sub;
}

// Makes the chunk the one the stream is read from, its CRC checked first.
void PngInflatedRow::enterChunk(const PngChunk& chunk)
{
    if (!chunk.isPixelChunk())
        png::refuse(m_walker.name(), messages::pixelDataEndEarly);
    m_chunk = chunk;
    m_chunkGiven = 0;
    m_pieceFirst = 0;
    m_pieceSize = 0;
    if (m_walker.checkCrc(chunk, m_buffer)) {
        // The chunk's type, data and CRC are in the buffer.
        m_piece = m_buffer.data() + 4;
        m_pieceSize = chunk.length;
    }
}

// The next slice of the compressed stream for zlib, from the next pixel chunk where this
// one is all given.
void PngInflatedRow::nextSlice()
{
    while (m_chunkGiven == m_chunk.length)
        enterChunk(m_walker.header(m_chunk.end(), m_start.pixelChunkLimit));
    if (m_chunkGiven == m_pieceFirst + m_pieceSize) {
        m_pieceFirst = m_chunkGiven;
        m_pieceSize = std::size_t(std::min<std::uint64_t>(png::pixelPiece, m_chunk.length - m_chunkGiven));
        m_buffer.resize(m_pieceSize);
        if (m_walker.source().readAt(m_chunk.dataAt() + m_pieceFirst, m_buffer.data(), m_pieceSize)
            != m_pieceSize)
            png::refuse(m_walker.name(), messages::pictureEndsEarly);
        m_piece = m_buffer.data();
    }
    const auto slice = std::size_t(std::min<std::uint64_t>(libpngInputSlice, m_chunk.length - m_chunkGiven));
    z_stream& stream = m_inflater.stream();
    stream.next_in = m_piece + (m_chunkGiven - m_pieceFirst);
    stream.avail_in = uInt(slice);
    m_chunkGiven += slice;
}

// One call of inflate, after libpng's own check of the stream's first byte; the words for
// a failure go to words.
int PngInflatedRow::inflateSlice(std::string& words)
{
    z_stream& stream = m_inflater.stream();
    if (!m_started && stream.avail_in > 0) {
        if ((*stream.next_in >> 4) > 7) {
            words = messages::libpngWindowSize;
            return Z_DATA_ERROR;
        }
        m_started = true;
    }
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END)
        m_ended = true;
    else if (status != Z_OK)
        words = ZlibInflater::failureWords(stream, status);
    return status;
}

// The next bytes of the stream, as libpng reads a row's. libpng reads a row in one call
// of inflate after another and takes more of the stream only where it has none left: at
// the row's start, and after a call that left the row unfinished. A row read here in
// pieces goes on in a piece as libpng goes on inside its call: zlib may still hold the
// rest of a match, and the row may end before the stream's next byte is needed, in a
// chunk that libpng never reads.
void PngInflatedRow::inflateInto(std::uint8_t* out, std::size_t size, bool rowStart)
{
    z_stream& stream = m_inflater.stream();
    stream.next_out = out;
    stream.avail_out = uInt(size);
    bool takesMore = rowStart;
    while (stream.avail_out > 0) {
        if (takesMore && stream.avail_in == 0)
            nextSlice();
        takesMore = true;
        std::string words;
        const int status = inflateSlice(words);
        if (status == Z_STREAM_END)
            break;
        // Nothing to go on with before more of the stream: the piece started where zlib
        // held no output.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            continue;
        if (status != Z_OK)
            png::refuse(m_walker.name(), messages::pixelStreamError(words));
    }
    if (stream.avail_out > 0)
        png::refuse(m_walker.name(), messages::pixelDataEndEarly);
}

void PngInflatedRow::skip(std::uint64_t bytes)
{
    std::vector<std::uint8_t> skipped(std::size_t(std::min<std::uint64_t>(bytes, png::pixelPiece)));
    for (std::uint64_t done = 0; done < bytes;) {
        const auto piece = std::size_t(std::min<std::uint64_t>(skipped.size(), bytes - done));
        inflateInto(skipped.data(), piece);
        done += piece;
    }
}

// After the picture's last row libpng reads on to the stream's end, while the stream
// gives more bytes. Damage there is only a warning to libpng, but the chunks it reads are
// walked, and checked, as before.
void PngInflatedRow::findStreamEnd()
{
    z_stream& stream = m_inflater.stream();
    std::array<std::uint8_t, libpngCheckBuffer> extra {};
    std::uint64_t produced = 0;
    while (!m_ended) {
        if (stream.avail_in == 0)
            nextSlice();
        stream.next_out = extra.data();
        stream.avail_out = uInt(extra.size());
        std::string words;
        const int status = inflateSlice(words);
        produced += extra.size() - stream.avail_out;
        if ((status != Z_OK && status != Z_STREAM_END) || produced == 0)
            return;
    }
}

// Undoes the filter that stores each byte less the byte of the pixel to its left.
void PngInflatedRow::addLeftNeighbours(std::uint8_t* bytes, std::size_t size)
{
    const std::size_t step = m_bytesPerPixel;
    const std::size_t first = std::min(size, step);
    for (std::size_t i = 0; i < first; ++i)
        bytes[i] = std::uint8_t(bytes[i] + m_left[i]);
    for (std::size_t i = step; i < size; ++i)
        bytes[i] = std::uint8_t(bytes[i] + bytes[i - step]);
    // The last pixel's bytes, or as many as this piece had, after those kept before.
    std::array<std::uint8_t, 4> left {};
    std::copy(m_left.begin() + first, m_left.begin() + step, left.begin());
    std::copy(bytes + size - first, bytes + size, left.begin() + (step - first));
    m_left = left;
}

std::optional<PngRowStart> findPngRowStart(const ByteSource& source, const std::string& name, int y)
{
    PngSession session(source);
    session.readHeaders(name);
    png_structp png = session.png();
    png_infop info = session.info();
    const png_byte colourType = png_get_color_type(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_bit_depth(png, info) != 8
        || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA
            && colourType != PNG_COLOR_TYPE_PALETTE)
        || y < 0 || png_uint_32(y) >= height)
        return std::nullopt;
    session.refuseOversize(name, png_uint_32(y) + 1);
    PngRowStart start;
    start.width = png_get_image_width(png, info);
    start.height = height;
    start.bytesPerPixel = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
        : colourType == PNG_COLOR_TYPE_RGB                       ? 3
                                                                 : 1;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // libpng keeps 256 entries, those past the file's palette black, and expands an index
        // with them; a transparency chunk gives them alpha, which no character reads.
        start.palette.emplace();
        start.palette->fill(0);
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            for (int i = 0; i < std::min(count, 256); ++i)
                (*start.palette)[std::size_t(i)]
                    = Colour(entries[i].red) | Colour(entries[i].green) << 8 | Colour(entries[i].blue) << 16;
        }
    }
    start.pixelChunkLimit
        = PngChunkWalker::pixelChunkLimit(start.width, height, start.bytesPerPixel, 8, false);
    // libpng stops its read of the headers just after the header of the first pixel chunk.
    const std::uint64_t offset = session.reading().offset;
    if (offset < png::signature.size() + png::chunkHeaderSize)
        return std::nullopt;
    start.firstChunk
        = PngChunkWalker(source, name).header(offset - png::chunkHeaderSize, start.pixelChunkLimit);
    if (!start.firstChunk.isPixelChunk())
        return std::nullopt;
    return start;
}

}
