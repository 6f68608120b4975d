/*
 * Makes PNG files that hold a text in their pixels, each paired with its name and the text it
 * stores. The second row carries the data: its second pixel holds the length, and each pixel after
 * that one text byte in its first sample. The pixels are laid out once as 8-bit samples, widened
 * if needed, then written by PngBuilder, or by libpng where the form is interlaced. A last group
 * comes from the carrier and picture code's own writer instead. The noise is seeded, so the files'
 * contents repeat from run to run.
 */
#include "PngCarriers.h"

#include "PngBuilder.h"
#include "carrier/CarrierLayout.h"
#include "carrier/FreshCarrierRows.h"
#include "picture/PngWriter.h"

#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <stdexcept>

namespace {

// One pixel's samples, each a byte, as the file's colour type takes them: red, green, blue as
// truecolour, red alone as grey, as palette index or as grey with an opaque alpha.
void putPixel(std::vector<std::uint8_t>& bytes, std::uint8_t colourType, std::uint8_t red, std::uint8_t green,
    std::uint8_t blue)
{
    // Grey and palette forms, with or without alpha, drop green and blue, so only what is in red
    // survives in them.
    switch (colourType) {
    case 2:
        bytes.insert(bytes.end(), { red, green, blue });
        break;
    case 6:
        bytes.insert(bytes.end(), { red, green, blue, 255 });
        break;
    case 4:
        bytes.insert(bytes.end(), { red, 255 });
        break;
    default:
        bytes.push_back(red);
    }
}

// Adam7 rows through libpng, which interlaces them.
std::vector<std::uint8_t> interlacedPng(const PngCarrierForm& form, std::uint32_t width,
    const std::vector<std::uint8_t>& samples, const std::vector<std::uint8_t>& palette)
{
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where setjmp then returns nonzero. The structs
    // are freed before the throw.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write an interlaced carrier");
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto& out = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out.insert(out.end(), data, data + size);
        },
        nullptr);
    // libpng refuses sides over a million pixels by default; this raises the limit to the largest
    // that PNG allows.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, width, form.height, form.bitDepth, form.colourType, PNG_INTERLACE_ADAM7,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    // The palette comes as flat triples: 300 bytes make 100 entries. It is empty for other colour
    // types, and no PLTE is written then.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
        entries.push_back({ palette[i], palette[i + 1], palette[i + 2] });
    if (!entries.empty())
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    png_write_info(png, info);
    const std::size_t rowBytes = samples.size() / form.height;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < form.height; ++y)
        rows.push_back(const_cast<png_bytep>(samples.data() + y * rowBytes));
    // The rows are handed over whole and in order; libpng picks each Adam7 pass's pixels from
    // them, so it needs pointers to all rows at once.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

}

std::string noiseText(std::size_t size, std::uint32_t seed)
{
    std::string text(size, '\0');
    for (char& c : text) {
        // A linear congruential step modulo 2^32. The byte comes from bits 16 to 23, since the low
        // bits of such a generator repeat quickly. Seed 5 becomes 1222621274, whose byte is 223. A
        // shorter text from the same seed is a prefix of a longer one.
        seed = seed * 1103515245 + 12345;
        c = char(seed >> 16);
    }
    return text;
}

std::vector<std::uint8_t> pngCarrier(const std::string& text, const PngCarrierForm& form)
{
    // One white pixel, one for the length, then one a byte: a text of 37 bytes makes a row of 39
    // pixels. The height must be at least 2 for the data row to exist.
    const auto width = std::uint32_t(text.size() + 2);
    // A palette index is one byte, so the length it can state stops at 255.
    const std::uint32_t length = form.colourType == 3
        ? std::min<std::uint32_t>(std::uint32_t(text.size()), 255)
        : std::uint32_t(text.size());
    std::vector<std::uint8_t> pixels; // a byte a sample
    // Two noise bytes for each pixel of the row, at x * 2 for green and x * 2 + 1 for blue, which
    // makes the row hard to compress.
    const std::string noise = form.noisy ? noiseText(std::size_t(width) * 2, 99) : std::string();
    for (std::uint32_t y = 0; y < form.height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (y != 1 || x == 0) {
                putPixel(pixels, form.colourType, 255, 255, 255);
            } else if (x == 1) {
                // Lowest byte first: 2000 is 0x07D0, so red is 208, green 7 and blue 0. In grey
                // forms only the 208 would remain.
                putPixel(pixels, form.colourType, std::uint8_t(length), std::uint8_t(length >> 8),
                    std::uint8_t(length >> 16));
            } else {
                const std::uint8_t other = form.noisy ? std::uint8_t(noise[x * 2]) : 0;
                putPixel(pixels, form.colourType, std::uint8_t(text[x - 2]), other,
                    form.noisy ? std::uint8_t(noise[x * 2 + 1]) : 0);
            }
        }
    }
    PngBuilder file;
    file.width = width;
    file.height = form.height;
    file.bitDepth = form.bitDepth;
    file.colourType = form.colourType;
    file.filters = form.filters;
    file.pixelChunkSize = form.chunkSize;
    file.freshEvery = form.freshEvery;
    // At 16 bits each byte is written twice, so 0xAB becomes 0xABAB, and its high byte is still
    // the text's byte.
    for (const std::uint8_t sample : pixels) {
        file.samples.push_back(sample);
        if (form.bitDepth == 16)
            file.samples.push_back(sample);
    }
    std::vector<std::uint8_t> palette;
    if (form.colourType == 3) {
        // Entry i is the colour (i, 0, 0), so the red of a looked-up colour equals the index, and
        // with it the text byte.
        for (std::size_t i = 0; i < form.paletteEntries; ++i)
            palette.insert(palette.end(), { std::uint8_t(i), 0, 0 });
        file.beforePixels.push_back({ "PLTE", palette });
    }
    // For truecolour these are three 16-bit samples of 255, which is white at 8 bits. For a
    // palette the same bytes are the alphas of the first six entries, making 0, 2 and 4
    // transparent. tRNS has to follow PLTE, hence the order here.
    if (form.transparentWhite)
        file.beforePixels.push_back({ "tRNS", { 0, 255, 0, 255, 0, 255 } });
    // libpng takes only the size, depth, colour type, samples and palette; the form's filters,
    // chunk sizes and tRNS have no effect on this path.
    if (form.interlaced)
        return interlacedPng(form, width, file.samples, palette);
    return file.build();
}

std::vector<PngCarrierFile> pngCarrierForms()
{
    const std::string text = "Тальвика, a text in a carrier";
    std::vector<PngCarrierFile> files;
    // The text is both built into the file and kept beside it, so that a reader's result can be
    // compared with it.
    auto add = [&](std::string name, const std::string& stored, PngCarrierForm form) {
        files.push_back({ std::move(name), stored, pngCarrier(stored, form) });
    };
    for (std::uint8_t filter = 0; filter < 5; ++filter) {
        add("rgb_filter_" + std::to_string(filter), text,
            formWith([&](PngCarrierForm& f) { f.filters = { filter }; }));
        add("rgba_filter_" + std::to_string(filter), text, formWith([&](PngCarrierForm& f) {
            f.colourType = 6;
            f.filters = { filter };
        }));
        // The extra rows put white pixels below the data row, whose filters then predict from the
        // text's bytes.
        add("rgb_filter_" + std::to_string(filter) + "_four_rows", text, formWith([&](PngCarrierForm& f) {
            f.filters = { filter };
            f.height = 4;
        }));
    }
    // Filters go by row number modulo 2: row 0 uses Up, the data row Sub and row 2 Up again.
    add("rgb_up_then_sub", text, formWith([&](PngCarrierForm& f) {
        f.filters = { 2, 1 };
        f.height = 3;
    }));
    // Here the data row uses Paeth, predicting from the white row above it.
    add("rgb_sub_then_paeth", text, formWith([&](PngCarrierForm& f) {
        f.filters = { 1, 4 };
        f.height = 3;
    }));
    add("rgb_transparent_white", text, formWith([&](PngCarrierForm& f) { f.transparentWhite = true; }));
    add("palette", text, formWith([&](PngCarrierForm& f) { f.colourType = 3; }));
    for (std::uint8_t filter = 1; filter < 5; ++filter)
        add("palette_filter_" + std::to_string(filter), text, formWith([&](PngCarrierForm& f) {
            f.colourType = 3;
            f.filters = { filter };
            f.height = 3;
        }));
    // Indices run past the palette here: the pixels around the data hold index 255, while the
    // entries end at 99.
    add("palette_of_100_entries", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 3;
        f.paletteEntries = 100;
    }));
    add("palette_transparent", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 3;
        f.transparentWhite = true;
    }));
    add("palette_chunks_of_7", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 3;
        f.chunkSize = 7;
    }));
    add("grey", text, formWith([&](PngCarrierForm& f) { f.colourType = 0; }));
    add("grey_16_bit", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 0;
        f.bitDepth = 16;
    }));
    add("grey_alpha", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 4;
        f.filters = { 1 };
    }));
    // Sub looks 6 bytes back at this depth, and 8 back would be needed for the RGBA form below.
    add("rgb_16_bit", text, formWith([&](PngCarrierForm& f) {
        f.bitDepth = 16;
        f.filters = { 1 };
    }));
    add("rgba_16_bit", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 6;
        f.bitDepth = 16;
    }));
    // Adam7's seventh pass holds the odd rows entire, so the data row, row 1, lies wholly in the
    // last pass.
    add("rgb_interlaced", text, formWith([&](PngCarrierForm& f) {
        f.interlaced = true;
        f.height = 5;
    }));
    add("rgba_interlaced", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 6;
        f.interlaced = true;
    }));
    add("palette_interlaced", text, formWith([&](PngCarrierForm& f) {
        f.colourType = 3;
        f.interlaced = true;
        f.height = 3;
    }));
    const std::string longer = noiseText(2000, 5);
    // A size of 1 gives every compressed byte an IDAT of its own; 8192 and 8193 lie on either side
    // of a power of two.
    for (const std::size_t size : { 1, 7, 8192, 8193 })
        add("rgb_chunks_of_" + std::to_string(size), longer, formWith([&](PngCarrierForm& f) {
            f.chunkSize = size;
            f.height = 3;
        }));
    // A data row of 1.2 MiB that compresses to about its size, in chunks larger than a piece.
    const std::string noisy = noiseText(400000, 11);
    add("rgb_one_chunk_over_1_mib", noisy, formWith([&](PngCarrierForm& f) { f.noisy = true; }));
    add("rgb_chunks_of_1_mib", noisy, formWith([&](PngCarrierForm& f) {
        f.chunkSize = std::size_t(1) << 20;
        f.noisy = true;
    }));
    // One byte over 256 KiB, so chunk ends drift against multiples of that size.
    add("rgb_chunks_of_256_kib_and_1", noisy, formWith([&](PngCarrierForm& f) {
        f.chunkSize = (std::size_t(1) << 18) + 1;
        f.noisy = true;
    }));
    // encode's own carriers: palette indices where the text's colours fit a palette, in chunks of
    // 256 KiB where the row is long, and RGB where they do not.
    auto ours = [&](std::string name, const std::string& stored) {
        const carrier::FreshCarrierRows rows(
            int(carrier::widthFor(std::int64_t(stored.size()))), carrier::freshHeight, stored);
        files.push_back({ std::move(name), stored, picture::encodePng(rows) });
    };
    ours("ours_palette", text);
    std::string manyPieces = noiseText(700000, 13);
    // Leaves at most 200 distinct values, 0 to 199, so that the colours fit a palette. The cast to
    // unsigned matters because char may be signed, and the remainder could then be negative.
    for (char& byte : manyPieces)
        byte = char(std::uint8_t(byte) % 200);
    ours("ours_palette_over_a_piece", manyPieces);
    ours("ours_rgb", noiseText(3000, 17));
    // Long enough to be read in pieces side by side: a repeated text, whose file is small, and
    // bytes of every value.
    std::string repeated;
    // The text and its space take 38 bytes in UTF-8, so the loop stops after 3948 rounds, at
    // 150024 bytes.
    while (repeated.size() < 150000)
        repeated += text + ' ';
    ours("ours_palette_in_pieces", repeated);
    ours("ours_rgb_in_pieces", noiseText(60000, 19));
    return files;
}
