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

Outcomes outcomesOf(const std::vector<std::uint8_t>& bytes)
{
    const picture::MemorySource source(bytes);
    Outcomes outcomes;
    std::string text;
    outcomes.decode = errorOf([&] { text = windowedText(source, bytes.size() > 100000 ? 40000 : 3); });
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

}
