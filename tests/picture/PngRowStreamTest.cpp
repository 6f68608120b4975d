// The PNG row stream that decode and info read a carrier's data row through, held to libpng's
// decisions: carriers in every form, pixel chunks larger than the stream's piece, damage inside
// and past the rows that libpng reads, and a property test of the stream read in pieces.

#include "picture/PngRowStream.h"

#include "Carriers.h"
#include "ErrorOf.h"
#include "PngBuilder.h"
#include "PngCarriers.h"
#include "TempFolder.h"
#include "carrier/CarrierLayout.h"
#include "picture/ByteSource.h"
#include "picture/PngFormat.h"
#include "picture/PngReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <rapidcheck/gtest.h>
#include <zlib.h>

namespace {

using picture::Bitmap;

std::string pngCause(const std::string& cause) { return "Cannot read the PNG picture \"picture\": " + cause; }

// What decode and info make of a file, and what they would make of it through libpng's read of
// the leading rows: the text, or the refusal.
struct Outcomes {
    std::string decode;
    std::string info;
    std::string libpng;
};

// A decode of a long text reads it in windows of windowPixels, where given; else by the file's
// size.
Outcomes outcomesOf(const std::vector<std::uint8_t>& bytes, std::size_t windowPixels = 0)
{
    const picture::MemorySource source(bytes);
    Outcomes outcomes;
    std::string text;
    if (windowPixels == 0)
        windowPixels = bytes.size() > 100000 ? 40000 : 3;
    outcomes.decode = errorOf([&] { text = windowedText(source, windowPixels); });
    if (outcomes.decode == "no error")
        outcomes.decode = "text " + text;
    std::int32_t length = 0;
    outcomes.info = errorOf([&] { length = carrier::readStoredLength(source, "picture"); });
    if (outcomes.info == "no error")
        outcomes.info = "length " + std::to_string(length);
    Bitmap part;
    outcomes.libpng = errorOf([&] { part = carrier::readTextPart(source, "picture"); });
    if (outcomes.libpng == "no error")
        outcomes.libpng = "text " + storedText(part);
    return outcomes;
}

bool streams(const std::vector<std::uint8_t>& bytes)
{
    return picture::openPngRow(picture::MemorySource(bytes), "picture", carrier::dataRow) != nullptr;
}

class PngCarrierFormTest : public testing::TestWithParam<PngCarrierFile> { };

TEST_P(PngCarrierFormTest, DecodesAsLibpngReadsTheLeadingRows)
{
    const PngCarrierFile& file = GetParam();
    const Outcomes outcomes = outcomesOf(file.bytes);
    EXPECT_EQ(outcomes.decode, outcomes.libpng);
    const picture::MemorySource source(file.bytes);
    EXPECT_EQ(outcomes.info,
        "length " + std::to_string(carrier::getLength(carrier::readTextPart(source, "picture"))));
    // A palette of fewer entries reads the bytes past it as black.
    if (file.name.starts_with("rgb") || file.name.starts_with("ours")
        || (file.name.starts_with("palette") && file.name != "palette_of_100_entries")) {
        EXPECT_EQ(outcomes.decode, "text " + file.text);
    }
    // encode's carriers of more than a piece are read in pieces side by side.
    if (file.name.starts_with("ours") && file.name.find("piece") != std::string::npos) {
        const auto stream = picture::openPngRow(source, "picture", carrier::dataRow);
        EXPECT_TRUE(stream && stream->decidedWhenOpened());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PngCarrierFormTest, testing::ValuesIn(pngCarrierForms()),
    [](const testing::TestParamInfo<PngCarrierFile>& info) { return info.param.name; });

// The offset of the first pixel chunk's data in a file without chunks before the pixels.
constexpr std::size_t firstPixelData = PngBuilder::pixelChunkOffset + 8;

TEST(PngRowStreamChunks, ReadsPixelChunksOfAMebibyte)
{
    const std::string text = noiseText(400000, 11);
    const std::vector<std::uint8_t> bytes = pngCarrier(text, formWith([&](PngCarrierForm& f) {
        f.chunkSize = std::size_t(1) << 20;
        f.noisy = true;
    }));
    ASSERT_TRUE(streams(bytes));
    const Outcomes outcomes = outcomesOf(bytes);
    EXPECT_EQ(outcomes.decode, "text " + text);
    EXPECT_EQ(outcomes.info, "length 400000");
}

TEST(PngRowStreamChunks, RefusesAByteChangedPastTheFirstPieceOfAChunk)
{
    std::vector<std::uint8_t> bytes = pngCarrier(noiseText(400000, 11), formWith([&](PngCarrierForm& f) {
        f.chunkSize = std::size_t(1) << 20;
        f.noisy = true;
    }));
    bytes[firstPixelData + (std::size_t(1) << 18) + 1000] ^= 0x10;
    const Outcomes outcomes = outcomesOf(bytes);
    EXPECT_EQ(outcomes.decode, pngCause("IDAT: CRC error"));
    EXPECT_EQ(outcomes.info, pngCause("IDAT: CRC error"));
    EXPECT_EQ(outcomes.libpng, pngCause("IDAT: CRC error"));
}

// A carrier's rows compressed as one zlib stream, flushed after every row so that damage can
// follow any row, and ended as `ending` says.
enum class StreamEnd { whole, withoutTheLastBlock, withABadBlockAfterRow1 };

std::vector<std::uint8_t> flushedStream(const PngBuilder& file, StreamEnd ending)
{
    const std::vector<std::uint8_t> rows = file.filteredRows();
    const std::size_t rowSize = rows.size() / file.height;
    std::vector<std::uint8_t> stream(compressBound(uLong(rows.size())) + 64 * file.height);
    z_stream zip {};
    deflateInit(&zip, 6);
    zip.next_out = stream.data();
    zip.avail_out = uInt(stream.size());
    for (std::uint32_t y = 0; y < file.height; ++y) {
        zip.next_in = const_cast<Bytef*>(rows.data() + y * rowSize);
        zip.avail_in = uInt(rowSize);
        const bool last = y + 1 == file.height;
        deflate(&zip, last && ending == StreamEnd::whole ? Z_FINISH : Z_SYNC_FLUSH);
        if (y == 1 && ending == StreamEnd::withABadBlockAfterRow1) {
            // A block of the one type deflate does not have, then the rows go on.
            *zip.next_out++ = 0x06;
            --zip.avail_out;
            deflateReset(&zip);
        }
    }
    stream.resize(stream.size() - zip.avail_out);
    deflateEnd(&zip);
    if (ending == StreamEnd::withoutTheLastBlock) {
        // The checksum, after blocks none of which is marked the last.
        const uLong adler = adler32(1, rows.data(), uInt(rows.size()));
        const auto field = PngBuilder::bigEndian32(std::uint32_t(adler));
        stream.insert(stream.end(), field.begin(), field.end());
    }
    return stream;
}

// The carrier's rows up to byte `end` of the stream, then a block of the one type deflate does
// not have.
std::vector<std::uint8_t> streamWithABadBlockAt(const PngBuilder& file, std::size_t end)
{
    const std::vector<std::uint8_t> rows = file.filteredRows();
    std::vector<std::uint8_t> stream(compressBound(uLong(end)) + 16);
    z_stream zip {};
    deflateInit(&zip, 6);
    zip.next_in = const_cast<Bytef*>(rows.data());
    zip.avail_in = uInt(end);
    zip.next_out = stream.data();
    zip.avail_out = uInt(stream.size());
    deflate(&zip, Z_SYNC_FLUSH);
    stream.resize(stream.size() - zip.avail_out);
    deflateEnd(&zip);
    stream.insert(stream.end(), { 0x06, 0, 0, 0, 0 });
    return stream;
}

// A white carrier of the text, whose data row is `width` pixels wide, as a cover makes it.
PngBuilder carrierOf(const std::string& text, std::uint32_t height, std::uint32_t width = 0)
{
    PngBuilder file;
    file.width = std::max(width, std::uint32_t(text.size() + 2));
    file.height = height;
    file.samples.assign(std::size_t(file.width) * height * 3, 255);
    std::uint8_t* row = file.samples.data() + std::size_t(file.width) * 3;
    row[3] = std::uint8_t(text.size()), row[4] = 0, row[5] = 0;
    for (std::size_t k = 0; k < text.size(); ++k)
        row[(k + 2) * 3] = std::uint8_t(text[k]);
    return file;
}

std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> bytes, std::size_t offset)
{
    bytes[offset] ^= 0x01;
    return bytes;
}

struct DamageCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string outcome; // of decode, and of libpng's read
};

void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

std::vector<DamageCase> damageCases()
{
    const std::string text = "carrier";
    const std::string sound = "text " + text;
    auto built = [&](std::uint32_t height, auto change) {
        PngBuilder file = carrierOf(text, height);
        change(file);
        return file.build();
    };
    constexpr std::size_t endChunk = 12;
    const std::vector<std::uint8_t> tall = built(3, [](PngBuilder&) {});
    const std::vector<std::uint8_t> twoRows = built(2, [](PngBuilder&) {});
    std::vector<DamageCase> rows {
        { "a_bad_filter_past_the_data_row_is_not_read",
            built(3,
                [](PngBuilder& f) {
                    f.filters = { 0, 0, 7 };
                }),
            sound },
        { "a_stream_without_its_last_block_in_a_tall_carrier",
            built(3, [](PngBuilder& f) { f.pixelStream = flushedStream(f, StreamEnd::withoutTheLastBlock); }),
            sound },
        // zlib reads on from row 1's last byte in the same call, into the checksum.
        { "a_stream_without_its_last_block_after_two_rows",
            built(2, [](PngBuilder& f) { f.pixelStream = flushedStream(f, StreamEnd::withoutTheLastBlock); }),
            pngCause("IDAT: invalid code lengths set") },
        // zlib reads the next block's header as soon as row 1 is out, as libpng has it read.
        { "a_bad_block_right_after_the_data_row",
            built(3,
                [](PngBuilder& f) { f.pixelStream = flushedStream(f, StreamEnd::withABadBlockAfterRow1); }),
            pngCause("IDAT: invalid block type") },
        { "a_wrong_end_chunk_crc_after_two_rows", flipped(twoRows, twoRows.size() - 1), sound },
        { "a_wrong_end_chunk_crc_after_two_rows_filtered_by_the_row_above",
            [&] {
                std::vector<std::uint8_t> file = built(2, [](PngBuilder& f) { f.filters = { 0, 2 }; });
                return flipped(file, file.size() - 1);
            }(),
            sound },
        { "a_wrong_crc_of_the_chunk_that_ends_the_data_row", flipped(tall, tall.size() - endChunk - 1),
            pngCause("IDAT: CRC error") },
        { "a_window_larger_than_zlibs",
            built(3,
                [](PngBuilder& f) {
                    f.pixelStream = std::vector<std::uint8_t> { 0x88, 0x1C, 0x03, 0x00 };
                }),
            pngCause("IDAT: invalid window size (libpng)") },
        { "a_wrong_stream_header",
            built(3,
                [](PngBuilder& f) {
                    f.pixelStream = std::vector<std::uint8_t> { 0x78, 0x00, 0x03, 0x00 };
                }),
            pngCause("IDAT: incorrect header check") },
        { "a_short_text_in_a_wide_row", carrierOf(text, 3, 3000).build(), sound },
        // The read-ahead thread is still inflating the row past the text when the decode reads
        // the rest of it.
        { "damage_in_a_wide_row_past_its_short_text",
            [&] {
                PngBuilder file = carrierOf(text, 3, 3000);
                file.pixelStream = streamWithABadBlockAt(file, 3000 * 3 + 1 + 6000);
                return file.build();
            }(),
            pngCause("IDAT: invalid block type") },
        { "a_bad_filter_on_the_data_row",
            built(3,
                [](PngBuilder& f) {
                    f.filters = { 0, 9 };
                }),
            pngCause("bad adaptive filter value") },
    };
    // A carrier of 200 pseudo-random letters in chunks of 16 bytes, one of them in the data row
    // renamed.
    PngBuilder chunkedFile = carrierOf(noiseText(200, 3), 3);
    chunkedFile.pixelChunkSize = 16;
    const std::vector<std::uint8_t> chunked = chunkedFile.build();
    const std::size_t thirdChunkType = PngBuilder::pixelChunkOffset + 2 * (16 + endChunk) + 4;
    std::vector<std::uint8_t> renamed = chunked;
    renamed[thirdChunkType + 2] = '@';
    rows.push_back({ "a_chunk_type_that_is_none", renamed, pngCause("ID[40]T: invalid chunk type") });
    // The last letter, and the byte after it, as libpng names them.
    std::vector<std::uint8_t> pastTheLetters = chunked;
    pastTheLetters[thirdChunkType + 1] = 'z';
    pastTheLetters[thirdChunkType + 2] = '{';
    rows.push_back(
        { "a_chunk_type_past_the_last_letter", pastTheLetters, pngCause("Iz[7B]T: invalid chunk type") });
    renamed[thirdChunkType + 2] = 'X';
    rows.push_back({ "another_chunk_inside_the_pixels", renamed, pngCause("Not enough image data") });
    return rows;
}

class PngDamage : public testing::TestWithParam<DamageCase> { };

TEST_P(PngDamage, IsDecidedAsLibpngDecidesIt)
{
    const DamageCase& row = GetParam();
    const Outcomes outcomes = outcomesOf(row.bytes);
    EXPECT_EQ(outcomes.decode, row.outcome);
    EXPECT_EQ(outcomes.libpng, row.outcome);
    EXPECT_EQ(outcomes.info, row.outcome.starts_with("text ") ? "length 7" : row.outcome);
}

INSTANTIATE_TEST_SUITE_P(Files, PngDamage, testing::ValuesIn(damageCases()),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// libpng reads a row with one call of inflate after another and takes more of the stream only
// when a call has used all it had and the row is not whole. A row read in pieces must not take
// more at a piece's start, where zlib may still hold the rest of a match. Found by the
// differential fuzzer: in this carrier of one-byte pixel chunks, one long match ends row 1, and
// the chunk after the one that holds its code has a wrong CRC. libpng never reads that chunk, and
// a decode in windows of any size reads the text as libpng does.
TEST(PngRowStreamChunks, ReadsNoChunkThatLibpngDoesNotReach)
{
    const std::vector<std::uint8_t> bytes
        = readFileBytes(std::string(TALVIKA_SOURCE_DIR) + "/tests/data/fuzz/png-match-past-row-1.png");
    const picture::MemorySource source(bytes);
    const std::string libpng = storedText(carrier::readTextPart(source, "picture"));
    ASSERT_EQ(libpng.size(), 2000u);
    for (std::size_t window = 1; window <= 128; ++window)
        EXPECT_EQ(windowedText(source, window), libpng) << "windows of " << window;
}

// The stream read in pieces of any size gives libpng's pixels, whatever the chunks, the filters
// and the rows around the data row.
RC_GTEST_PROP(PngRowStreamProperty, GivesLibpngsPixelsInPiecesOfAnySize, ())
{
    const auto size = *rc::gen::inRange<std::size_t>(0, 3000);
    const std::string text = noiseText(size, *rc::gen::arbitrary<std::uint32_t>());
    PngCarrierForm form;
    form.colourType = *rc::gen::element<std::uint8_t>(2, 6, 3);
    form.filters = { *rc::gen::inRange<std::uint8_t>(0, 5), *rc::gen::inRange<std::uint8_t>(0, 2) };
    form.height = *rc::gen::inRange<std::uint32_t>(2, 5);
    form.chunkSize = *rc::gen::inRange<std::size_t>(1, 20000);
    form.noisy = *rc::gen::arbitrary<bool>();
    const std::vector<std::uint8_t> bytes = pngCarrier(text, form);
    const picture::MemorySource source(bytes);
    const Bitmap libpng = picture::decodePngRow(source, "picture", 1, std::numeric_limits<int>::max());
    const auto stream = picture::openPngRow(source, "picture", 1);
    RC_ASSERT(stream != nullptr);
    const std::size_t step = stream->bytesPerPixel();
    const int stop = *rc::gen::inRange(0, stream->width() + 1);
    std::vector<std::uint8_t> piece;
    for (int x = 0; x < stop;) {
        const int count = std::min(*rc::gen::inRange(1, 700), stop - x);
        piece.resize(std::size_t(count) * step);
        stream->read(piece.data(), std::size_t(count));
        for (int i = 0; i < count; ++i)
            RC_ASSERT(stream->colourOf(piece.data() + std::size_t(i) * step) == libpng.pixel(x + i, 1));
        x += count;
    }
    stream->finish();
}

// The rows as a zlib stream of stored blocks of 65,535 bytes, the last one shorter.
std::vector<std::uint8_t> storedStream(const std::vector<std::uint8_t>& rows)
{
    constexpr std::size_t block = 65535;
    std::vector<std::uint8_t> stream { 0x78, 0x01 };
    for (std::size_t at = 0; at == 0 || at < rows.size(); at += block) {
        const std::size_t size = std::min(block, rows.size() - at);
        const auto length = std::uint16_t(size);
        stream.insert(stream.end(),
            { std::uint8_t(at + size >= rows.size() ? 1 : 0), std::uint8_t(length), std::uint8_t(length >> 8),
                std::uint8_t(~length), std::uint8_t(~length >> 8) });
        stream.insert(
            stream.end(), rows.begin() + std::ptrdiff_t(at), rows.begin() + std::ptrdiff_t(at + size));
    }
    const auto adler = PngBuilder::bigEndian32(std::uint32_t(adler32(1, rows.data(), uInt(rows.size()))));
    stream.insert(stream.end(), adler.begin(), adler.end());
    return stream;
}

// A stored block inside the data row holds the bytes of a full flush's end, and a chunk ends
// right after them, where a piece of encode's would end; the bytes after them read as a stored
// block of their own. A fresh read from there gives a row that is five bytes off, so the file is
// read in order, as libpng reads it.
TEST(PngRowInPieces, AChunkThatEndsLikeAFreshStartInsideAStoredBlockIsReadInOrder)
{
    constexpr std::size_t piece = picture::png::independentPiece;
    // The data row ends 1,000 bytes into the second piece.
    PngBuilder file = carrierOf(noiseText(43855, 5), 3);
    ASSERT_EQ(2 * (1 + 3 * std::size_t(file.width)), piece + 1000);
    // The length's second byte, so that the text reaches into the second piece.
    file.samples[std::size_t(file.width) * 3 + 4] = std::uint8_t(43855 >> 8);
    // Offsets in the stream, less the two filter bytes before, are offsets in the samples.
    const std::vector<std::uint8_t> end = { 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xD0, 0x07, 0x2F, 0xF8 };
    std::copy(end.begin(), end.end(), file.samples.begin() + std::ptrdiff_t(piece - 4 - 2));
    const std::vector<std::uint8_t> stream = storedStream(file.filteredRows());
    // Five block headers before the piece's last byte, and the stream's header.
    const std::size_t split = 2 + 5 * 5 + piece;
    ASSERT_TRUE(std::equal(end.begin(), end.begin() + 4, stream.begin() + std::ptrdiff_t(split - 4)));
    file.pixelStream = stream;
    std::vector<std::uint8_t> bytes = file.build();
    // Split the one pixel chunk into three, the second ending at `split`.
    const std::size_t data = PngBuilder::pixelChunkOffset + 8;
    std::vector<std::uint8_t> chunked(
        bytes.begin(), bytes.begin() + std::ptrdiff_t(PngBuilder::pixelChunkOffset));
    for (const auto& [from, to] :
        { std::pair<std::size_t, std::size_t> { 0, 100000 }, { 100000, split }, { split, stream.size() } }) {
        const auto chunk = PngBuilder::chunk("IDAT",
            { bytes.begin() + std::ptrdiff_t(data + from), bytes.begin() + std::ptrdiff_t(data + to) });
        chunked.insert(chunked.end(), chunk.begin(), chunk.end());
    }
    const auto endChunk = PngBuilder::chunk("IEND", {});
    chunked.insert(chunked.end(), endChunk.begin(), endChunk.end());

    const Outcomes outcomes = outcomesOf(chunked, 40000);
    EXPECT_TRUE(outcomes.libpng.starts_with("text ")) << outcomes.libpng.substr(0, 100);
    EXPECT_TRUE(outcomes.decode == outcomes.libpng) << outcomes.decode.substr(0, 100);
}

// Where each pixel chunk of a file starts, at its length field, and how long its data are.
std::vector<std::pair<std::size_t, std::size_t>> pixelChunksOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = picture::png::bigEndian32(bytes.data() + at);
        if (std::equal(
                bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8), "IDAT"))
            chunks.emplace_back(at, length);
        at += 12 + length;
    }
    return chunks;
}

// The chunk at `at` given its true CRC again, so that a change of its data reaches zlib.
void recomputeCrc(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length)
{
    const uLong crc = crc32(0, bytes.data() + at + 4, uInt(length + 4));
    const std::vector<std::uint8_t> crcBytes = PngBuilder::bigEndian32(std::uint32_t(crc));
    std::copy(crcBytes.begin(), crcBytes.end(), bytes.begin() + std::ptrdiff_t(at + 8 + length));
}

// A long carrier whose stream starts afresh every piece, as encode writes one, or in pieces of
// another size, filtered, in other chunks, cut short or damaged in its compressed data with or
// without the chunk's CRC to match: decode and info decide as libpng's read of the leading rows
// decides, whether they read it in pieces side by side or in order. A carrier as encode writes
// it is read in pieces.
RC_GTEST_PROP(PngRowInPiecesProperty, DecidesAsLibpngDecides, ())
{
    const std::size_t piece = picture::png::independentPiece;
    PngCarrierForm form;
    form.colourType = *rc::gen::element<std::uint8_t>(3, 2, 6);
    const std::size_t pixelBytes = form.colourType == 3 ? 1 : form.colourType == 2 ? 3 : 4;
    // Two rows of a piece or a few more: the smallest carriers read in pieces.
    const std::size_t fewest = piece / 2 / pixelBytes - 2;
    const auto size = *rc::gen::inRange<std::size_t>(fewest - 4, fewest * 2);
    form.height = *rc::gen::inRange<std::uint32_t>(2, 5);
    form.filters
        = { *rc::gen::element<std::uint8_t>(0, 0, 1, 4), *rc::gen::element<std::uint8_t>(0, 0, 0, 1, 2) };
    form.freshEvery = *rc::gen::element(piece, piece, piece, piece / 2, piece + 1);
    form.chunkSize = *rc::gen::element(std::size_t(0), std::size_t(4096), std::size_t(100000));
    form.noisy = *rc::gen::arbitrary<bool>();
    const std::uint32_t seed = *rc::gen::arbitrary<std::uint32_t>();
    const std::string text
        = *rc::gen::arbitrary<bool>() ? noiseText(size, seed) : std::string(size, char('a' + seed % 26));
    std::vector<std::uint8_t> bytes = pngCarrier(text, form);

    const auto chunks = pixelChunksOf(bytes);
    RC_ASSERT(!chunks.empty());
    const auto [at, length] = *rc::gen::elementOf(chunks);
    const std::size_t inChunk = length > 0 ? *rc::gen::inRange<std::size_t>(0, length) : 0;
    enum Damage { none, byte, byteWithItsCrc, cut, flushMark };
    const auto damage = *rc::gen::element(none, none, byte, byteWithItsCrc, cut, flushMark);
    RC_TAG(damage);
    if (damage == byte || damage == byteWithItsCrc) {
        bytes[at + 8 + inChunk] ^= std::uint8_t(1 << *rc::gen::inRange(0, 8));
        if (damage == byteWithItsCrc)
            recomputeCrc(bytes, at, length);
    } else if (damage == cut) {
        bytes.resize(at + 8 + inChunk);
    } else if (damage == flushMark && length >= 4) {
        bytes[at + 8 + length - 1] ^= 0x80;
        recomputeCrc(bytes, at, length);
    }

    const auto verdict = [](const std::string& outcome) {
        return outcome.starts_with("text ") || outcome.starts_with("length ") ? outcome
                                                                              : std::string("refused");
    };
    const Outcomes outcomes = outcomesOf(bytes, 40000);
    RC_ASSERT(verdict(outcomes.decode) == verdict(outcomes.libpng));
    RC_ASSERT((verdict(outcomes.info) == "refused") == (verdict(outcomes.libpng) == "refused"));
    const bool asEncodeWritesIt = damage == none && form.freshEvery == piece && form.filters[1] == 0
        && form.height > 2 && form.chunkSize != 0 && 2 * (1 + (size + 2) * pixelBytes) > piece;
    if (asEncodeWritesIt) {
        const picture::MemorySource source(bytes);
        const auto stream = picture::openPngRow(source, "picture", carrier::dataRow);
        RC_ASSERT(stream != nullptr);
        RC_ASSERT(stream->decidedWhenOpened());
    }
}

}
