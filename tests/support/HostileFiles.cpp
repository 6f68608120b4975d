#include "HostileFiles.h"

#include "BmpBuilder.h"

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

constexpr const char* invalid = "Bitmap image is not valid";
constexpr const char* truncated = "Stream read error";

constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t red = 0x0000FF;
constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t blue = 0xFF0000;
constexpr std::uint32_t white = 0xFFFFFF;

// A sound 2 × 2 picture at 24 bits per pixel, red on top and blue below; each row changes
// what it is about.
BmpBuilder plain()
{
    BmpBuilder file;
    file.pixels = BmpBuilder::rows24(2, 2, [](int, int y) { return y == 0 ? red : blue; });
    return file;
}

// A 2 × 1 picture at 8 bits per pixel whose colour table holds red and blue.
BmpBuilder paletted(std::vector<std::uint8_t> pixels)
{
    BmpBuilder file;
    file.width = 2;
    file.height = 1;
    file.bitsPerPixel = 8;
    file.palette = { 0xFF0000, 0x0000FF }; // 0x00RRGGBB: red, then blue
    file.pixels = std::move(pixels);
    return file;
}

BmpBuilder runLength(std::vector<std::uint8_t> runs, int width = 2, int height = 1)
{
    BmpBuilder file = paletted(std::move(runs));
    file.width = width;
    file.height = height;
    file.compression = 1;
    return file;
}

BmpBuilder bitFields32(std::vector<std::uint32_t> masks)
{
    BmpBuilder file;
    file.bitsPerPixel = 32;
    file.compression = 3;
    file.masks = std::move(masks);
    file.pixels.assign(16, 0xFF);
    return file;
}

BmpBuilder with(BmpBuilder file, const std::function<void(BmpBuilder&)>& change)
{
    change(file);
    return file;
}

HostileFile refused(std::string name, const BmpBuilder& file, const char* message)
{
    return { std::move(name), file.build(), message };
}

HostileFile loads(
    std::string name, const BmpBuilder& file, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    return { std::move(name), file.build(), {}, width, height, black, everyPixel(width, height, pixels) };
}

// A picture too large to list: black except for the few pixels given.
HostileFile loadsBlackExcept(
    std::string name, const BmpBuilder& file, int width, int height, std::vector<ExpectedPixel> coloured)
{
    return { std::move(name), file.build(), {}, width, height, black, std::move(coloured) };
}

}

std::vector<ExpectedPixel> everyPixel(int width, int height, const std::vector<std::uint32_t>& colours)
{
    if (colours.size() != std::size_t(width) * std::size_t(height))
        throw std::invalid_argument("a table row lists " + std::to_string(colours.size()) + " pixels of "
            + std::to_string(width) + " by " + std::to_string(height));
    std::vector<ExpectedPixel> pixels;
    for (std::size_t i = 0; i < colours.size(); ++i)
        pixels.push_back({ int(i % std::size_t(width)), int(i / std::size_t(width)), colours[i] });
    return pixels;
}

std::vector<HostileFile> hostileFiles()
{
    std::vector<HostileFile> files;
    files.push_back({ "empty_file", {}, {}, 0, 0, {} });
    files.push_back(loads("sound_picture", plain(), 2, 2, { red, red, blue, blue }));

    // The file header and the information header.
    files.push_back(refused("one_byte", with(plain(), [](auto& f) { f.truncateTo = 1; }), truncated));
    files.push_back(
        refused("cut_inside_file_header", with(plain(), [](auto& f) { f.truncateTo = 10; }), truncated));
    files.push_back(refused("not_bm", with(plain(), [](auto& f) { f.signature = "MB"; }), invalid));
    files.push_back(refused("b_without_m", with(plain(), [](auto& f) { f.signature = "BA"; }), invalid));
    files.push_back(refused("m_without_b", with(plain(), [](auto& f) { f.signature = "AM"; }), invalid));
    files.push_back(refused(
        "not_bm_and_short", with(plain(), [](auto& f) { f.signature = "XX", f.truncateTo = 16; }), invalid));
    files.push_back(
        refused("cut_inside_header_size", with(plain(), [](auto& f) { f.truncateTo = 16; }), truncated));
    files.push_back(
        refused("cut_inside_info_header", with(plain(), [](auto& f) { f.truncateTo = 30; }), truncated));
    files.push_back(refused("no_planes", with(plain(), [](auto& f) { f.planes = 0; }), invalid));
    files.push_back(refused("os2_core_header_with_two_planes",
        with(plain(), [](auto& f) { f.headerSize = 12, f.planes = 2; }), invalid));
    files.push_back(refused("two_planes", with(plain(), [](auto& f) { f.planes = 2; }), invalid));
    files.push_back(
        refused("unknown_header_size", with(plain(), [](auto& f) { f.headerSize = 41; }), invalid));
    HostileFile hugeHeader = refused("header_size_near_4_gib", plain(), invalid);
    hugeHeader.bytes[17] = 0xFF;
    files.push_back(std::move(hugeHeader));

    // Sizes: impossible ones, and ones that would make the reader allocate far more than the
    // file could ever fill.
    files.push_back(refused("zero_width", with(plain(), [](auto& f) { f.width = 0; }), invalid));
    files.push_back(refused("negative_width", with(plain(), [](auto& f) { f.width = -2; }), invalid));
    files.push_back(refused("zero_height", with(plain(), [](auto& f) { f.height = 0; }), invalid));
    files.push_back(refused("most_negative_height",
        with(plain(), [](auto& f) { f.height = std::numeric_limits<std::int32_t>::min(); }), invalid));
    files.push_back(refused("more_pixels_than_the_cap",
        with(plain(), [](auto& f) { f.width = 65536, f.height = 65536; }), invalid));
    files.push_back(refused("largest_width_and_height",
        with(
            plain(), [](auto& f) { f.width = std::numeric_limits<std::int32_t>::max(), f.height = f.width; }),
        invalid));
    files.push_back(refused("huge_picture_in_a_tiny_file",
        with(plain(), [](auto& f) { f.width = 20000, f.height = 20000; }), invalid));
    files.push_back(
        refused("huge_run_length_picture_in_a_tiny_file", runLength({ 0, 1 }, 16000, 16000), invalid));
    // Uncompressed rows widen at most 24 times; a 96 MiB store from 256 KiB widens 384 times,
    // which only run-length data can.
    // A paletted picture is converted to 24 bits: its 96 MiB store, not its 32 MiB of indices,
    // is what the file must account for.
    files.push_back(refused("paletted_picture_far_larger_than_its_file",
        with(paletted({ 1, 0, 0, 0 }), [](auto& f) { f.width = 8192, f.height = 4096; }), invalid));
    files.push_back(refused("picture_384_times_its_file",
        with(plain(), [](auto& f) { f.width = 8192, f.height = 4096, f.pixels.assign(256 << 10, 0); }),
        invalid));
    // Found by fuzzing: just under the pixel cap, 2 GiB of store to convert from 8 KB.
    files.push_back(refused("bit_fields_picture_at_the_pixel_cap_in_a_small_file",
        with(bitFields32({ 0x7C00, 0x03E0, 0x001F }), [](auto& f) { f.width = 0x7F0000, f.height = 64; }),
        invalid));
    // The bytes of the 2 × 2 picture, blue, blue, padding, red, red, padding, make the first
    // pixels of the bottom row.
    files.push_back(loadsBlackExcept("large_picture_with_a_short_pixel_array",
        with(plain(), [](auto& f) { f.width = 2000, f.height = 2000; }), 2000, 2000,
        { { 0, 1999, blue }, { 1, 1999, blue }, { 3, 1999, green }, { 4, 1999, green } }));
    // A file that ends where its pixels would start ends after all it must hold: a paletted
    // picture with no colour table and no pixels is black.
    files.push_back(loads("paletted_picture_that_ends_where_its_pixels_start",
        with(paletted({}), [](auto& f) { f.palette.clear(); }), 2, 1, { black, black }));
    // Rows of one pixel take 4 bytes each.
    files.push_back(loadsBlackExcept("os2_height_above_32767",
        with(plain(), [](auto& f) { f.headerSize = 12, f.width = 1, f.height = 40000; }), 1, 40000,
        { { 0, 39999, blue }, { 0, 39997, red }, { 0, 39996, green } }));

    // Bit depths and compressions that do not go together.
    files.push_back(
        refused("no_bits_per_pixel", with(plain(), [](auto& f) { f.bitsPerPixel = 0; }), invalid));
    files.push_back(
        refused("three_bits_per_pixel", with(plain(), [](auto& f) { f.bitsPerPixel = 3; }), invalid));
    files.push_back(
        refused("sixty_four_bits_per_pixel", with(plain(), [](auto& f) { f.bitsPerPixel = 64; }), invalid));
    files.push_back(
        refused("run_length_at_24_bits", with(plain(), [](auto& f) { f.compression = 1; }), invalid));
    // 16 and 32 bits take no run-length compression, whatever their masks.
    for (const int bits : { 16, 32 })
        for (const std::uint32_t compression : { 1u, 2u })
            files.push_back(
                refused((compression == 1 ? "rle8_at_" : "rle4_at_") + std::to_string(bits) + "_bits",
                    with(plain(),
                        [&](auto& f) {
                            f.bitsPerPixel = std::uint16_t(bits);
                            f.compression = compression;
                            f.pixels = std::vector<std::uint8_t>(std::size_t(bits / 2), 0x40);
                        }),
                    invalid));
    files.push_back(
        refused("rle4_at_8_bits", with(runLength({ 0, 1 }), [](auto& f) { f.compression = 2; }), invalid));
    files.push_back(
        refused("run_length_top_down", with(runLength({ 0, 1 }), [](auto& f) { f.height = -1; }), invalid));
    files.push_back(refused("jpeg_inside", with(plain(), [](auto& f) { f.compression = 4; }), invalid));
    files.push_back(
        refused("unknown_compression", with(plain(), [](auto& f) { f.compression = 99; }), invalid));

    // Colour masks.
    files.push_back(refused("cut_inside_masks",
        with(bitFields32({ 0xFF0000, 0xFF00, 0xFF }), [](auto& f) { f.truncateTo = 14 + 40 + 6; }),
        truncated));
    files.push_back(refused("overlapping_masks", bitFields32({ 0xFF0000, 0xFFFF00, 0xFF }), invalid));
    // Its gap is the one fault: the masks do not overlap.
    files.push_back(refused("mask_with_a_gap", bitFields32({ 0xF00F0000, 0xFF00, 0xFF }), invalid));
    files.push_back(refused("mask_wider_than_16_bits",
        with(bitFields32({ 0x1F0000, 0x07E0, 0x1F }), [](auto& f) { f.bitsPerPixel = 16; }), invalid));
    // Red in the low byte, as the masks inside a 52-byte header say.
    files.push_back(loads("masks_inside_a_52_byte_header",
        with(bitFields32({ 0x0000FF, 0x00FF00, 0xFF0000 }),
            [](auto& f) {
                f.headerSize = 52, f.pixels = { 1, 2, 3, 0, 1, 2, 3, 0, 4, 5, 6, 0, 4, 5, 6, 0 };
            }),
        2, 2, { 0x060504, 0x060504, 0x030201, 0x030201 }));
    files.push_back(loads("all_masks_zero", bitFields32({ 0, 0, 0 }), 2, 2, { black, black, black, black }));
    files.push_back(loads("masks_in_the_top_byte", bitFields32({ 0xFF000000, 0xFF00, 0xFF }), 2, 2,
        { white, white, white, white }));

    // Colour tables.
    files.push_back(refused("cut_inside_colour_table",
        with(paletted({ 1, 0, 0, 0 }), [](auto& f) { f.palette.resize(256), f.truncateTo = 14 + 40 + 100; }),
        truncated));
    files.push_back(loads("absurd_colour_count",
        with(paletted({ 1, 0, 0, 0 }), [](auto& f) { f.coloursUsed = 0xFFFFFFFF; }), 2, 1, { blue, red }));
    files.push_back(loads("index_past_the_colour_table", paletted({ 200, 1, 0, 0 }), 2, 1, { black, blue }));
    // Found by fuzzing: a table of no entries once meant a read into no buffer.
    files.push_back(loads("no_colour_table_at_all",
        with(paletted({ 1, 0, 0, 0 }), [](auto& f) { f.palette.clear(); }), 2, 1, { black, black }));

    // Where the pixels lie, and how many there are.
    files.push_back(
        refused("pixel_offset_inside_headers", with(plain(), [](auto& f) { f.pixelOffset = 20; }), invalid));
    files.push_back(loads("pixel_offset_past_the_end",
        with(plain(), [](auto& f) { f.pixelOffset = 4096, f.truncateTo = 54; }), 2, 2,
        { black, black, black, black }));
    // The bottom row is whole; of the top-left pixel only blue and green are there.
    files.push_back(loads("cut_inside_the_pixels", with(plain(), [](auto& f) { f.truncateTo = 54 + 8 + 2; }),
        2, 2, { black, black, blue, blue }));
    files.push_back(loads(
        "no_pixels", with(plain(), [](auto& f) { f.pixels.clear(); }), 2, 2, { black, black, black, black }));
    // Found by fuzzing: a picture kept in its 32-bit layout keeps the bytes of a cut pixel, here
    // the blue and green of the top-left one, and a row read alone must do the same.
    files.push_back(loads("cut_inside_a_32_bit_pixel",
        with(plain(),
            [](auto& f) { f.bitsPerPixel = 32, f.pixels.assign(16, 0xFF), f.truncateTo = 54 + 8 + 2; }),
        2, 2, { 0xFFFF00, black, white, white }));

    // Run-length streams. They start at the bottom row of the picture, and a delta moves right and
    // up: here from the bottom-left pixel to the top-right one.
    files.push_back(loads("delta_up_a_row", runLength({ 1, 1, 0, 2, 1, 1, 1, 0, 0, 1 }, 3, 2), 3, 2,
        { black, black, red, blue, black, black }));
    // Streams that run off the picture or off the data.
    files.push_back(loads("run_past_the_row_end", runLength({ 200, 1, 0, 1 }), 2, 1, { blue, blue }));
    files.push_back(
        loads("delta_off_the_picture", runLength({ 0, 2, 255, 255, 2, 1, 0, 1 }), 2, 1, { black, black }));
    files.push_back(loads("delta_cut_short", runLength({ 0, 2, 1 }), 2, 1, { black, black }));
    files.push_back(loads("literal_run_past_the_data", runLength({ 0, 200, 1 }), 2, 1, { blue, black }));
    files.push_back(
        loads("rows_past_the_top", runLength({ 2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0 }), 2, 1, { blue, blue }));
    // Index 1 in the high nibble, index 0 in the low one.
    files.push_back(loads("rle4_literal_run_past_the_data",
        with(runLength({ 0, 255, 0x10 }), [](auto& f) { f.bitsPerPixel = 4, f.compression = 2; }), 2, 1,
        { blue, red }));
    files.push_back(loads("no_end_of_picture", runLength({ 1, 1 }), 2, 1, { blue, black }));
    // An OS/2 2.x header reads both run-length compressions as Windows does.
    files.push_back(loads("os2_v2_rle4",
        with(runLength({ 0, 255, 0x10 }),
            [](auto& f) { f.headerSize = 64, f.bitsPerPixel = 4, f.compression = 2; }),
        2, 1, { blue, red }));
    files.push_back(loads("os2_v2_rle8", with(runLength({ 1, 1, 1, 0 }), [](auto& f) { f.headerSize = 64; }),
        2, 1, { blue, red }));
    return files;
}
