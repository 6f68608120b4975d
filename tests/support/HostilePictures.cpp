#include "HostileFiles.h"
#include "JpegBuilder.h"
#include "PngBuilder.h"
#include "picture/PngWriter.h"

#include <algorithm>
#include <zlib.h>

namespace {

constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t red = 0x0000FF;
constexpr std::uint32_t blue = 0xFF0000;
constexpr std::uint32_t gray = 0x808080;

std::string pngCause(const std::string& cause) { return "Cannot read the PNG picture \"picture\": " + cause; }
std::string jpegCause(const std::string& cause)
{
    return "Cannot read the JPEG picture \"picture\": " + cause;
}

// A sound 2 × 2 truecolour picture, red on top and blue below.
PngBuilder plainPng()
{
    PngBuilder file;
    file.samples = { 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255 };
    return file;
}

template<typename Builder, typename Change>
Builder with(Builder file, const Change& change)
{
    change(file);
    return file;
}

// The built file with one byte changed.
std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> bytes, std::size_t offset)
{
    bytes[offset] ^= 0x01;
    return bytes;
}

// The built file with the 4-byte big-endian field at offset replaced.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    const auto field = PngBuilder::bigEndian32(value);
    std::copy(field.begin(), field.end(), bytes.begin() + std::ptrdiff_t(offset));
    return bytes;
}

HostileFile refused(std::string name, std::vector<std::uint8_t> bytes, std::string message)
{
    return { std::move(name), std::move(bytes), std::move(message) };
}

HostileFile loads(std::string name, std::vector<std::uint8_t> bytes, int width, int height,
    const std::vector<std::uint32_t>& pixels)
{
    return { std::move(name), std::move(bytes), {}, width, height, black, everyPixel(width, height, pixels) };
}

// The JPEG builder's pictures are mid-gray throughout.
HostileFile loadsGray(std::string name, std::vector<std::uint8_t> bytes, int width, int height)
{
    return { std::move(name), std::move(bytes), {}, width, height, gray };
}

// PNG carriers as encode writes them, damaged: a 4 × 3 carrier that holds "ab", whose file is
// IHDR, one IDAT chunk and IEND. Its text lies in the second row, so that a read of the leading
// rows stops inside the IDAT chunk.
std::vector<std::uint8_t> pngCarrier()
{
    picture::Bitmap carrier = picture::Bitmap::white(4, 3);
    carrier.setPixel(1, 1, 2);
    carrier.setPixel(2, 1, 'a');
    carrier.setPixel(3, 1, 'b');
    return picture::encodePng(carrier);
}

// A carrier of a 600-letter text, 602 × 3 pixels, whose pixel stream comes in chunks of 64 bytes.
// The letters are pseudo-random, so that they take most of the stream and its middle chunks lie
// inside the text, which a decode reaches after it has read the length.
PngBuilder longPngCarrier()
{
    PngBuilder file;
    file.width = 602;
    file.height = 3;
    file.pixelChunkSize = 64;
    file.samples.assign(std::size_t(602) * 3 * 3, 255);
    std::uint8_t* row = file.samples.data() + std::size_t(602) * 3;
    row[3] = 600 & 0xFF, row[4] = 600 >> 8, row[5] = 0;
    std::uint32_t state = 7;
    for (std::size_t k = 1; k <= 600; ++k) {
        state = state * 1103515245 + 12345;
        std::uint8_t* pixel = row + (k + 1) * 3;
        pixel[0] = std::uint8_t('a' + (state >> 16) % 26), pixel[1] = 0, pixel[2] = 0;
    }
    return file;
}

// The carrier's rows through the first `bytes` bytes of its text row, as a zlib stream that
// ends there, or that goes on with a block of the one type deflate does not have.
std::vector<std::uint8_t> pixelStreamCutInsideTheText(
    const PngBuilder& file, std::size_t bytes, bool badBlock)
{
    const std::vector<std::uint8_t> rows = file.filteredRows();
    const std::size_t kept = (file.width * 3 + 1) + bytes;
    std::vector<std::uint8_t> stream(compressBound(uLong(kept)) + 16);
    z_stream zip {};
    deflateInit(&zip, 9);
    zip.next_in = const_cast<Bytef*>(rows.data());
    zip.avail_in = uInt(kept);
    zip.next_out = stream.data();
    zip.avail_out = uInt(stream.size());
    deflate(&zip, badBlock ? Z_SYNC_FLUSH : Z_FINISH);
    stream.resize(stream.size() - zip.avail_out);
    deflateEnd(&zip);
    if (badBlock) {
        // Not the last block, type 3, on the byte boundary that the flush left.
        stream.insert(stream.end(), { 0x06, 0, 0, 0, 0 });
    }
    return stream;
}

void addPngCarriers(std::vector<HostileFile>& files)
{
    constexpr std::uint32_t white = 0xFFFFFF;
    const std::vector<std::uint8_t> sound = pngCarrier();
    constexpr std::size_t endChunkSize = 12;
    files.push_back(loads("png_carrier_sound", sound, 4, 3,
        { white, white, white, white, white, 2, 'a', 'b', white, white, white, white }));
    files.push_back(refused("png_carrier_cut_inside_its_pixels",
        { sound.begin(), sound.end() - endChunkSize - 8 }, pngCause("the file ends too early")));
    files.push_back(refused("png_carrier_with_a_wrong_pixel_crc",
        flipped(sound, sound.size() - endChunkSize - 1), pngCause("IDAT: CRC error")));
    const PngBuilder long_ = longPngCarrier();
    const std::vector<std::uint8_t> longSound = long_.build();
    // The chunk in the middle of the IDAT chunks, each 12 bytes longer than its data.
    const std::size_t chunks = (longSound.size() - PngBuilder::pixelChunkOffset - endChunkSize + 75) / 76;
    const std::size_t middleChunk = PngBuilder::pixelChunkOffset + chunks / 2 * 76;
    files.push_back(refused("png_carrier_with_a_wrong_crc_inside_its_text",
        flipped(longSound, middleChunk + 8 + 10), pngCause("IDAT: CRC error")));
    files.push_back(refused("png_carrier_with_a_bad_block_inside_its_text",
        with(long_, [&](PngBuilder& f) { f.pixelStream = pixelStreamCutInsideTheText(long_, 300, true); })
            .build(),
        pngCause("IDAT: invalid block type")));
    files.push_back(refused("png_carrier_whose_pixels_end_inside_its_text",
        with(long_, [&](PngBuilder& f) { f.pixelStream = pixelStreamCutInsideTheText(long_, 300, false); })
            .build(),
        pngCause("Not enough image data")));
    files.push_back(refused("png_carrier_with_a_bad_filter_on_its_first_row",
        with(long_,
            [](PngBuilder& f) {
                f.filters = { 5, 0 };
            })
            .build(),
        pngCause("bad adaptive filter value")));
    // The longest text's carrier announced, with no pixel data to speak of.
    files.push_back(refused("png_carrier_16777217_wide_without_data",
        with(plainPng(), [](PngBuilder& f) { f.width = 16777217, f.height = 17; }).build(),
        pngCause("its header announces 16777217 × 17 pixels, more than its 68 bytes can hold")));
}

void addPngFiles(std::vector<HostileFile>& files)
{
    const std::vector<std::uint8_t> sound = plainPng().build();
    const std::string cut = pngCause("the file ends too early");
    files.push_back(loads("png_sound_picture", sound, 2, 2, { red, red, blue, blue }));
    files.push_back(refused("png_signature_only", { sound.begin(), sound.begin() + 8 }, cut));
    files.push_back(refused("png_cut_inside_header", { sound.begin(), sound.begin() + 20 }, cut));
    files.push_back(refused(
        "png_cut_inside_pixels", { sound.begin(), sound.begin() + PngBuilder::pixelChunkOffset + 12 }, cut));
    files.push_back(refused("png_without_end_chunk", { sound.begin(), sound.end() - 12 }, cut));
    files.push_back(refused(
        "png_bad_header_crc", flipped(sound, PngBuilder::headerCrcOffset), pngCause("IHDR: CRC error")));
    files.push_back(
        refused("png_bad_pixel_crc", flipped(sound, sound.size() - 13), pngCause("IDAT: CRC error")));
    files.push_back(refused("png_header_announces_10_billion_pixels",
        with(plainPng(), [](PngBuilder& f) { f.width = f.height = 100000; }).build(),
        pngCause("it has 100000 × 100000 pixels, more than the 536870912 a picture may have")));
    files.push_back(refused("png_header_announces_more_than_the_file_holds",
        with(plainPng(), [](PngBuilder& f) { f.width = f.height = 20000; }).build(),
        pngCause("its header announces 20000 × 20000 pixels, more than its 99 bytes can hold")));
    // libpng allocates and clears two rows of 4 GiB for this header before it reads any data.
    files.push_back(refused("png_header_announces_a_row_of_4_gib",
        with(plainPng(),
            [](PngBuilder& f) {
                f.width = std::uint32_t(1) << 29, f.height = 1, f.bitDepth = 16, f.colourType = 6;
                f.pixelStream = std::vector<std::uint8_t> { 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
            })
            .build(),
        pngCause("its header announces 536870912 × 1 pixels, more than its 65 bytes can hold")));
    files.push_back(
        refused("png_chunk_length_past_the_end", patched(sound, PngBuilder::pixelChunkOffset, 5000), cut));
    files.push_back(
        refused("png_chunk_length_out_of_range", patched(sound, PngBuilder::pixelChunkOffset, 0xFFFFFFF0),
            pngCause("PNG unsigned integer out of range")));
    // Found by fuzzing: libpng allocated the gigabyte that a text chunk's length states.
    files.push_back(refused("png_text_chunk_announces_a_gigabyte",
        patched(with(plainPng(),
                    [](PngBuilder& f) {
                        f.beforePixels.push_back({ "tEXt", { 'T', 0, 'x' } });
                    })
                    .build(),
            PngBuilder::pixelChunkOffset, 0x3B000011),
        cut));
    files.push_back(refused("png_zero_width", with(plainPng(), [](PngBuilder& f) { f.width = 0; }).build(),
        pngCause("Invalid IHDR data")));
    files.push_back(refused("png_bit_depth_3",
        with(plainPng(), [](PngBuilder& f) { f.bitDepth = 3; }).build(), pngCause("Invalid IHDR data")));
    files.push_back(refused("png_pixel_stream_too_short",
        with(plainPng(), [](PngBuilder& f) { f.height = 3; }).build(), pngCause("Not enough image data")));
    files.push_back(refused("png_pixel_stream_not_deflate",
        with(plainPng(), [](PngBuilder& f) { f.pixelStream = std::vector<std::uint8_t>(20, 0x55); }).build(),
        pngCause("IDAT: incorrect header check")));
    files.push_back(refused("png_no_pixel_chunk",
        patched(sound, PngBuilder::pixelChunkOffset + 4, 0x74455874), pngCause("IEND: out of place")));
    files.push_back(loads("png_palette_index_past_the_table",
        with(plainPng(),
            [](PngBuilder& f) {
                f.colourType = 3;
                f.samples = { 0, 5, 5, 0 };
                f.beforePixels.push_back({ "PLTE", { 255, 0, 0 } });
            })
            .build(),
        2, 2, { red, black, black, red }));
    // A PNG file of many small ancillary chunks: each is skipped, none is kept.
    files.push_back(loads("png_with_3000_ancillary_chunks",
        with(plainPng(),
            [](PngBuilder& f) {
                for (int i = 0; i < 3000; ++i)
                    f.beforePixels.push_back({ i % 2 ? "tEXt" : "prVt", { 'k', 0, 'v' } });
            })
            .build(),
        2, 2, { red, red, blue, blue }));
    addPngCarriers(files);
    // A damaged ancillary chunk is left out; the pixels are sound.
    auto badText = with(plainPng(), [](PngBuilder& f) {
        f.beforePixels.push_back({ "tEXt", { 'a', 0, 'b' } });
    }).build();
    files.push_back(loads("png_bad_text_crc", flipped(badText, PngBuilder::pixelChunkOffset + 11), 2, 2,
        { red, red, blue, blue }));
}

void addJpegFiles(std::vector<HostileFile>& files)
{
    const std::vector<std::uint8_t> sound = JpegBuilder().build();
    const std::string cut = jpegCause("the file ends too early");
    files.push_back(loadsGray("jpeg_sound_picture", sound, 16, 16));
    files.push_back(loadsGray(
        "jpeg_grayscale", with(JpegBuilder(), [](JpegBuilder& f) { f.components = 1; }).build(), 16, 16));
    // Real progressive files have about ten scans; each scan passes over the whole picture.
    files.push_back(loadsGray("jpeg_progressive_of_253_scans",
        with(JpegBuilder(), [](JpegBuilder& f) { f.components = 1, f.refiningBits = 3; }).build(), 16, 16));
    files.push_back(refused("jpeg_progressive_of_316_scans",
        with(JpegBuilder(), [](JpegBuilder& f) { f.components = 1, f.refiningBits = 4; }).build(),
        jpegCause("it has more scans than a picture needs")));
    // Scans bounded by the work they make: 190 scans over 8192 × 8192 pixels pass over the
    // picture more often than the largest picture may be passed over.
    files.push_back(refused("jpeg_progressive_of_190_scans_over_64_megapixels",
        with(JpegBuilder(),
            [](JpegBuilder& f) {
                f.width = f.height = 8192, f.components = 1, f.refiningBits = 2, f.endOfBlockRuns = true;
                f.commentBytes = 65533;
            })
            .build(),
        jpegCause("its 190 scans over 8192 × 8192 pixels are more work than a picture needs")));
    files.push_back(refused("jpeg_start_only", { 0xFF, 0xD8, 0xFF }, cut));
    files.push_back(refused("jpeg_cut_inside_header", { sound.begin(), sound.begin() + 40 }, cut));
    files.push_back(refused("jpeg_cut_inside_scan",
        with(JpegBuilder(), [](JpegBuilder& f) { f.width = f.height = 256, f.truncateTo = 500; }).build(),
        cut));
    files.push_back(refused("jpeg_without_end_marker", { sound.begin(), sound.end() - 2 }, cut));
    files.push_back(refused("jpeg_scan_stops_early",
        with(JpegBuilder(), [](JpegBuilder& f) { f.width = f.height = 256, f.scanBytes = 100; }).build(),
        jpegCause("Corrupt JPEG data: premature end of data segment")));
    files.push_back(refused("jpeg_header_announces_4_billion_pixels",
        with(JpegBuilder(), [](JpegBuilder& f) { f.width = f.height = 65500, f.scanBytes = 0; }).build(),
        jpegCause("it has 65500 × 65500 pixels, more than the 536870912 a picture may have")));
    files.push_back(refused("jpeg_header_announces_more_than_the_file_holds",
        with(JpegBuilder(), [](JpegBuilder& f) { f.width = f.height = 20000, f.scanBytes = 0; }).build(),
        jpegCause("its header announces 20000 × 20000 pixels, more than its 150 bytes can hold")));
    files.push_back(
        refused("jpeg_zero_height", with(JpegBuilder(), [](JpegBuilder& f) { f.height = 0; }).build(),
            jpegCause("Empty JPEG image (DNL not supported)")));
    files.push_back(
        refused("jpeg_cmyk", with(JpegBuilder(), [](JpegBuilder& f) { f.components = 4; }).build(),
            jpegCause("its colour space, CMYK, is not supported")));
    files.push_back(
        refused("jpeg_false_segment_length", patched(sound, 2, 0xFFDBFFFF), jpegCause("Bogus DQT index 15")));
    files.push_back(refused("jpeg_frame_with_a_false_component_count",
        flipped(sound, JpegBuilder::frameHeightOffset + 4), jpegCause("Bogus marker length")));
}

}

std::vector<HostileFile> hostilePictures()
{
    std::vector<HostileFile> files;
    addPngFiles(files);
    addJpegFiles(files);
    return files;
}
