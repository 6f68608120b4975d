// Carriers saved as PNG files: texts come back through them, an independent reader sees the
// pixels of the BMP carrier of the same text, PNG files that other tools made of a carrier give
// its text back, and a name that asks for JPEG is refused before anything is written.

#include "Carriers.h"
#include "PngBuilder.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "picture/BmpReader.h"
#include "picture/PictureFile.h"
#include "picture/PngReader.h"
#include "picture/PngRowStream.h"
#include "picture/PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>

namespace {

using picture::Bitmap;

// The chunk types of a PNG file in order, a run of IDAT chunks as one.
std::vector<std::string> chunkTypes(const std::vector<std::uint8_t>& file)
{
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::uint32_t length = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16
            | std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        const std::string type(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8));
        if (types.empty() || types.back() != type || type != "IDAT")
            types.push_back(type);
        at += 12 + std::size_t(length);
    }
    return types;
}

// A 3 × 2 cover whose pixels have alpha: a PNG file with an alpha channel.
std::vector<std::uint8_t> transparentCover()
{
    PngBuilder cover;
    cover.width = 3;
    cover.colourType = 6;
    cover.samples
        = { 10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    return cover.build();
}

// The text encoded into the cover, or into a fresh carrier without one, and saved at path in
// the format that its name asks for.
void encodeInto(const std::string& path, const std::string& text, const std::vector<std::uint8_t>* cover,
    const carrier::TextCodec& codec = carrier::windows1251())
{
    RecordingView view(text);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    if (cover)
        image.replace(picture::decodePicture(*cover, "cover"));
    carrier::encodeCommand(view, image, carrier::CarrierFiles::singleForSaving(path), codec);
}

// The text a decode shows of the file, read as the command-line program reads it: the text's
// part of the picture alone.
std::string decodedText(const std::string& path, const carrier::TextCodec& codec = carrier::windows1251())
{
    RecordingView view;
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight, carrier::loadTextCharacters);
    carrier::decodeCommand(view, image, carrier::CarrierFiles::single(path), codec);
    return view.output;
}

// Every byte of every pixel in the picture's own order, alpha included.
std::vector<std::uint8_t> pixelBytes(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> bytes;
    const std::size_t used = std::size_t(bitmap.width()) * std::size_t(bitmap.bytesPerPixel());
    for (int y = 0; y < bitmap.height(); ++y)
        bytes.insert(bytes.end(), bitmap.row(y), bitmap.row(y) + used);
    return bytes;
}

struct RoundTripCase {
    const char* name;
    std::string text;
    bool transparentCover = false;
    std::uint8_t colourType = 3; // palette, the form of a fresh carrier whose colours fit one
    bool raw = false; // the text is the carrier's bytes
};

void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }

class PngRoundTrip : public testing::TestWithParam<RoundTripCase> { };

// The PNG file is 8-bit palette indices where a fresh carrier's colours fit a palette, else RGB,
// or RGBA over a cover with alpha, with no chunk that would make a reader change the samples; it
// gives the text back, and as a picture it has every pixel of the BMP carrier of the same text.
TEST_P(PngRoundTrip, GivesBackTheTextAndThePixelsOfTheBmpCarrier)
{
    const RoundTripCase& c = GetParam();
    const carrier::TextCodec& codec = c.raw ? carrier::rawBytes() : carrier::windows1251();
    TempFolder folder;
    const std::vector<std::uint8_t> cover = transparentCover();
    const std::vector<std::uint8_t>* coverFile = c.transparentCover ? &cover : nullptr;
    encodeInto(folder.file("letter.png"), c.text, coverFile, codec);
    encodeInto(folder.file("letter.bmp"), c.text, coverFile, codec);

    const std::vector<std::uint8_t> png = readFileBytes(folder.file("letter.png"));
    ASSERT_GT(png.size(), 33u);
    ASSERT_EQ(picture::pictureFormatOf(picture::MemorySource(png)), picture::PictureFormat::png);
    EXPECT_EQ(png[24], 8) << "bits per sample";
    EXPECT_EQ(png[25], c.transparentCover ? 6 : c.colourType) << "colour type";
    EXPECT_EQ(png[28], 0) << "interlacing";
    EXPECT_EQ(chunkTypes(png),
        (c.colourType == 3 && !c.transparentCover
                ? std::vector<std::string> { "IHDR", "PLTE", "IDAT", "IEND" }
                : std::vector<std::string> { "IHDR", "IDAT", "IEND" }));

    EXPECT_EQ(decodedText(folder.file("letter.png"), codec), c.text);
    const Bitmap fromPng
        = picture::decodePicture(picture::FileSource(folder.file("letter.png")), "letter.png");
    const Bitmap fromBmp = picture::loadBmpFile(folder.file("letter.bmp"));
    ASSERT_EQ(fromPng.width(), fromBmp.width());
    ASSERT_EQ(fromPng.height(), fromBmp.height());
    ASSERT_EQ(fromPng.format().bitsPerPixel, fromBmp.format().bitsPerPixel);
    EXPECT_TRUE(pixelBytes(fromPng) == pixelBytes(fromBmp));
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "letter.bmp", "letter.png" }));
}

// count bytes that take the values first, first + 1, … in turn, of which there are `values`.
std::string byteValues(int first, int values, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += char(first + int(i % std::size_t(values)));
    return bytes;
}

// The carrier tables' texts, texts over a cover whose pixels have alpha, and raw texts at the
// edge of a palette: a fresh carrier's colours are white, the length pixel's and one for each
// byte value the text uses.
std::vector<RoundTripCase> roundTrips()
{
    std::vector<RoundTripCase> rows;
    for (const CarrierText& row : carrierTexts())
        rows.push_back({ row.name, row.text });
    rows.push_back({ "over_a_transparent_cover", "Привет", true });
    rows.push_back({ "wider_than_a_transparent_cover", std::string(40, 'z'), true });
    auto raw = [&rows](const char* name, std::string bytes, std::uint8_t colourType) {
        rows.push_back({ name, std::move(bytes), false, colourType, true });
    };
    raw("raw_empty", "", 3);
    raw("raw_three_byte_values", byteValues('a', 3, 700), 3);
    raw("raw_the_length_a_character_colour", std::string(3, '\x03'), 3);
    // 254 values, the length and white: 256 colours.
    raw("raw_254_byte_values", byteValues(0, 254, 1000), 3);
    raw("raw_255_byte_values", byteValues(0, 255, 1000), 2);
    // 255 bytes, the last of value 255, the colour of the length pixel too.
    raw("raw_255_byte_values_one_the_length", byteValues(1, 255, 255), 3);
    raw("raw_255_byte_values_none_the_length", byteValues(0, 255, 255), 2);
    raw("raw_256_byte_values", byteValues(0, 256, 3000), 2);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Texts, PngRoundTrip, testing::ValuesIn(roundTrips()),
    [](const auto& info) { return std::string(info.param.name); });

// A palette carrier's index of a character is its byte, so a data row written as it is would
// hold the text in the clear for anyone who reads the file's bytes: the row is compressed, as
// the white rows are.
TEST(PngCarrier, KeepsThePaletteDataRowCompressedSoTheTextIsNotInTheClear)
{
    TempFolder folder;
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "secret letter number " + std::to_string(i * 7919 % 100003) + ". ";
    encodeInto(folder.file("letter.png"), text, nullptr, carrier::rawBytes());
    const std::vector<std::uint8_t> bytes = readFileBytes(folder.file("letter.png"));
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_EQ(file.find("secret letter"), std::string::npos);
    EXPECT_LT(file.size(), text.size() / 2);
    EXPECT_EQ(decodedText(folder.file("letter.png"), carrier::rawBytes()), text);
}

// A palette whose entries are the reds of their indices but for a few, as encode writes one,
// gives each character its entry's red, those few too: 'b' stands for 'x', and 'c' for white.
TEST(PngCarrier, ReadsTheRedOfEachPaletteEntryWhereFewDifferFromTheirIndex)
{
    const std::string indices = "abcabc";
    PngBuilder file;
    file.width = std::uint32_t(indices.size() + 2);
    file.height = 2;
    file.colourType = 3;
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), { std::uint8_t(i), 0, 0 });
    palette[3 * 'b'] = 'x';
    palette[3 * 'c'] = palette[3 * 'c' + 1] = palette[3 * 'c' + 2] = 255;
    file.beforePixels.push_back({ "PLTE", palette });
    file.samples.assign(file.width, 'c');
    file.samples.push_back('c');
    file.samples.push_back(std::uint8_t(indices.size())); // the length pixel, red 6
    file.samples.insert(file.samples.end(), indices.begin(), indices.end());
    TempFolder folder;
    writeFileBytes(folder.file("letter.png"), file.build());
    EXPECT_EQ(decodedText(folder.file("letter.png"), carrier::rawBytes()),
        "ax\xFF"
        "ax\xFF");
}

class RgbCarrier : public testing::TestWithParam<CarrierText> { };

// A fresh carrier written as RGB, as encode wrote every carrier before it wrote palettes, still
// gives its text back.
TEST_P(RgbCarrier, WrittenBeforePalettesStillDecodes)
{
    TempFolder folder;
    encodeInto(folder.file("letter.bmp"), GetParam().text, nullptr);
    const std::vector<std::uint8_t> png = picture::encodePng(picture::loadBmpFile(folder.file("letter.bmp")));
    ASSERT_EQ(png[25], 2) << "colour type";
    writeFileBytes(folder.file("letter.png"), png);
    EXPECT_EQ(decodedText(folder.file("letter.png")), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, RgbCarrier, testing::ValuesIn(carrierTexts()),
    [](const auto& info) { return std::string(info.param.name); });

// libpng refuses rows of more than a million pixels unless told otherwise; a carrier's row is
// as wide as its text, up to 16,777,217 pixels.
TEST(PngCarrier, RowsWiderThanAMillionPixelsAreWrittenAndRead)
{
    Bitmap wide = Bitmap::white(1000001, 2);
    wide.setPixel(1000000, 1, 0x123456);
    const std::vector<std::uint8_t> png = picture::encodePng(wide);
    const picture::MemorySource source(png);
    const Bitmap whole = picture::decodePicture(source, "wide");
    ASSERT_EQ(whole.width(), 1000001);
    EXPECT_EQ(whole.pixel(1000000, 1), 0x123456u);
    EXPECT_EQ(picture::decodePngRow(source, "wide", 1, 1000001).pixel(1000000, 1), 0x123456u);
}

// What a shell command printed on its standard output, and its exit status.
struct Outcome {
    int status = -1;
    std::string out;
};

Outcome runShell(const std::string& command)
{
    Outcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.out.append(buffer, got);
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool havePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }
bool haveImageMagick() { return std::system("/usr/bin/convert -version >/dev/null 2>&1") == 0; }

// Pillow's view of a picture file: its mode, size, the keys of what it read besides the pixels,
// and every pixel as RGBA.
std::string pillowView(const std::string& path)
{
    return runShell("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                    "print(im.mode, im.size, sorted(im.info)); "
                    "print(list(im.convert('RGBA').getdata()))\" '"
        + path + "'")
        .out;
}

// ImageMagick's view of a picture file: every pixel as RGBA, in hexadecimal.
std::string imageMagickView(const std::string& path)
{
    return runShell("/usr/bin/convert '" + path + "' rgba:- | od -An -v -tx1").out;
}

struct IndependentCase {
    const char* name;
    std::string text;
    bool raw;
    bool transparentCover;
    const char* mode; // Pillow's for the PNG file
};

void PrintTo(const IndependentCase& row, std::ostream* out) { *out << row.name; }

class IndependentReaders : public testing::TestWithParam<IndependentCase> { };

// Independent readers get from our PNG file exactly the pixels they get from our BMP file of
// the same text, from a palette file as from an RGB one, and no colour information to apply
// to them.
TEST_P(IndependentReaders, SeeThePixelsOfTheBmpCarrier)
{
    const IndependentCase& c = GetParam();
    if (!havePillow() || !haveImageMagick())
        GTEST_SKIP() << "Pillow or ImageMagick is not installed";
    const carrier::TextCodec& codec = c.raw ? carrier::rawBytes() : carrier::windows1251();
    TempFolder folder;
    const std::vector<std::uint8_t> cover = transparentCover();
    const std::vector<std::uint8_t>* coverFile = c.transparentCover ? &cover : nullptr;
    encodeInto(folder.file("letter.png"), c.text, coverFile, codec);
    encodeInto(folder.file("letter.bmp"), c.text, coverFile, codec);
    const Bitmap bmp = picture::loadBmpFile(folder.file("letter.bmp"));
    const std::string png = pillowView(folder.file("letter.png"));
    const std::string pillowBmp = pillowView(folder.file("letter.bmp"));
    EXPECT_EQ(png.substr(0, png.find('\n')),
        std::string(c.mode) + " (" + std::to_string(bmp.width()) + ", " + std::to_string(bmp.height())
            + ") []");
    EXPECT_TRUE(png.substr(png.find('\n')) == pillowBmp.substr(pillowBmp.find('\n'))) << "Pillow";
    const std::string magickPng = imageMagickView(folder.file("letter.png"));
    EXPECT_FALSE(magickPng.empty());
    EXPECT_TRUE(magickPng == imageMagickView(folder.file("letter.bmp"))) << "ImageMagick";
}

INSTANTIATE_TEST_SUITE_P(Carriers, IndependentReaders,
    testing::Values(IndependentCase { "palette", "Привет, мир!", false, false, "P" },
        IndependentCase { "palette_of_256_colours", byteValues(0, 254, 1000), true, false, "P" },
        IndependentCase { "rgb_of_257_colours", byteValues(0, 255, 1000), true, false, "RGB" },
        IndependentCase { "rgba_over_a_transparent_cover", "Привет, мир!", false, true, "RGBA" }),
    [](const auto& info) { return std::string(info.param.name); });

struct ConversionCase {
    const char* name;
    std::string command; // makes out.png from carrier.bmp in the current folder
    std::string facts; // what the PNG reader says of out.png
};

void PrintTo(const ConversionCase& row, std::ostream* out) { *out << row.name; }

class ConvertedCarrier : public testing::TestWithParam<ConversionCase> { };

// PNG files that ImageMagick and Pillow make of a BMP carrier, in each lossless form, give its
// text back exactly, read as the command-line decode reads them.
TEST_P(ConvertedCarrier, GivesBackTheText)
{
    const bool pillow = GetParam().command.starts_with("/usr/bin/python3");
    if (pillow ? !havePillow() : !haveImageMagick())
        GTEST_SKIP() << (pillow ? "Pillow" : "ImageMagick") << " is not installed";
    TempFolder folder;
    const std::string text = "Привет, мир! Hello, world.";
    encodeInto(folder.file("carrier.bmp"), text, nullptr);
    ASSERT_EQ(runShell("cd '" + folder.path() + "' && " + GetParam().command + " 2>&1").status, 0);

    const picture::FileSource converted(folder.file("out.png"));
    const picture::PictureFacts facts = picture::describePicture(converted, "out.png");
    std::string described = std::to_string(facts.bitsPerPixel) + " bits";
    for (const auto& [name, value] : facts.details)
        if (name == "Colour type" || name == "Interlacing")
            described += "; " + value;
    EXPECT_EQ(described, GetParam().facts);
    EXPECT_EQ(decodedText(folder.file("out.png")), text);
    EXPECT_EQ(carrier::readStoredLength(converted, "out.png"), 26) << "the Windows-1251 bytes of the text";
}

INSTANTIATE_TEST_SUITE_P(Tools, ConvertedCarrier,
    testing::Values(ConversionCase { "magick_palette", "/usr/bin/convert carrier.bmp PNG8:out.png",
                        "8 bits; palette; none" },
        ConversionCase {
            "magick_truecolour", "/usr/bin/convert carrier.bmp PNG24:out.png", "24 bits; truecolour; none" },
        ConversionCase { "magick_16_bit", "/usr/bin/convert carrier.bmp -depth 16 PNG48:out.png",
            "48 bits; truecolour; none" },
        ConversionCase { "magick_interlaced", "/usr/bin/convert carrier.bmp -interlace PNG PNG24:out.png",
            "24 bits; truecolour; Adam7" },
        ConversionCase { "magick_alpha", "/usr/bin/convert carrier.bmp PNG32:out.png",
            "32 bits; truecolour with alpha; none" },
        ConversionCase { "magick_16_bit_alpha_interlaced",
            "/usr/bin/convert carrier.bmp -depth 16 -interlace PNG PNG64:out.png",
            "64 bits; truecolour with alpha; Adam7" },
        ConversionCase { "pillow_truecolour",
            "/usr/bin/python3 -c \"from PIL import Image; Image.open('carrier.bmp').save('out.png')\"",
            "24 bits; truecolour; none" },
        ConversionCase { "pillow_palette",
            "/usr/bin/python3 -c \"from PIL import Image; "
            "Image.open('carrier.bmp').convert('P', palette=Image.Palette.ADAPTIVE).save('out.png')\"",
            "8 bits; palette; none" },
        ConversionCase { "pillow_alpha",
            "/usr/bin/python3 -c \"from PIL import Image; "
            "Image.open('carrier.bmp').convert('RGBA').save('out.png', optimize=True)\"",
            "32 bits; truecolour with alpha; none" }),
    [](const auto& info) { return std::string(info.param.name); });

struct SavingNameCase {
    const char* name;
    std::string file;
    std::string saved; // "BMP", "PNG" or the refusal
};

void PrintTo(const SavingNameCase& row, std::ostream* out) { *out << row.name; }

class SavingName : public testing::TestWithParam<SavingNameCase> { };

// The extension after the last "/" names the format, in any case.
TEST_P(SavingName, ChoosesTheFormat)
{
    std::string saved;
    try {
        saved = carrier::CarrierFiles::singleForSaving(GetParam().file).format == carrier::CarrierFormat::png
            ? "PNG"
            : "BMP";
    } catch (const base::Error& error) {
        saved = error.what();
    }
    EXPECT_EQ(saved, GetParam().saved);
}

std::string lossy(const std::string& name)
{
    return "Cannot save the carrier as \"" + name
        + "\": JPEG would destroy the text, because its compression changes the colours that hold it; "
          "name the file .png or .bmp";
}

INSTANTIATE_TEST_SUITE_P(Names, SavingName,
    testing::Values(SavingNameCase { "png", "letter.png", "PNG" },
        SavingNameCase { "png_upper", "LETTER.PNG", "PNG" },
        SavingNameCase { "png_mixed", "folder/letter.pNg", "PNG" },
        SavingNameCase { "png_after_bmp", "letter.bmp.png", "PNG" },
        SavingNameCase { "bmp", "letter.bmp", "BMP" }, SavingNameCase { "code", "Code.code", "BMP" },
        SavingNameCase { "no_extension", "letter", "BMP" },
        SavingNameCase { "bmp_after_png", "letter.png.bmp", "BMP" },
        SavingNameCase { "png_folder", "pictures.png/letter", "BMP" },
        SavingNameCase { "bare_png_word", "png", "BMP" },
        SavingNameCase { "jpg", "letter.jpg", lossy("letter.jpg") },
        SavingNameCase { "jpeg_upper", "folder/LETTER.JPEG", lossy("folder/LETTER.JPEG") }),
    [](const auto& info) { return std::string(info.param.name); });

// talvika-cli refuses a JPEG name before it reads the text, so that not even a missing text file
// is reported, and writes nothing.
TEST(PngCarrier, TheCommandLineRefusesAJpegNameBeforeAnything)
{
    TempFolder folder;
    const Outcome outcome = runShell("cd '" + folder.path()
        + "' && " TALVIKA_BIN_DIR "/talvika-cli encode --to letter.Jpg missing.txt 2>&1");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "talvika-cli: " + lossy("letter.Jpg") + ".\n");
    EXPECT_TRUE(folder.names().empty());
}

}
