// The reader against a public suite of good, questionable and bad BMP files, and against a table
// of files made to attack it. Sanitizers watch every read; ctest's time limit bounds each file.

#include "HostileFiles.h"
#include "platform/BmpFile.h"
#include "platform/Error.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;
using platform::Bitmap;

// GoogleTest finds this by argument-dependent lookup, so it stays beside HostileFile in the
// global namespace.
void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

namespace {

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<std::uint8_t> savedBytes(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> bytes = platform::bmpHeaders(bitmap);
    const auto pixels = bitmap.pixelArray();
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

// The first pixel where two pictures differ, as "x,y: colour, colour"; empty when they agree.
std::string firstDifference(const Bitmap& expected, const Bitmap& actual)
{
    if (expected.width() != actual.width() || expected.height() != actual.height())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y) + ": "
                    + std::to_string(expected.pixel(x, y)) + " became " + std::to_string(actual.pixel(x, y));
        }
    }
    return {};
}

// Saved in the layout it was loaded with and loaded again, a picture keeps every pixel.
void expectSurvivesSaving(const Bitmap& loaded)
{
    if (loaded.isEmpty())
        return;
    const Bitmap again = platform::decodeBmp(savedBytes(loaded));
    EXPECT_EQ(firstDifference(loaded, again), "");
}

// The picture saved as a fresh 24-bit one, its pixel array read back top row first as red,
// green and blue: the form of the suite's reference pixels.
std::vector<std::uint8_t> asReferenceRgb(const Bitmap& loaded)
{
    Bitmap fresh = Bitmap::white(loaded.width(), loaded.height());
    for (int y = 0; y < loaded.height(); ++y)
        for (int x = 0; x < loaded.width(); ++x)
            fresh.setPixel(x, y, loaded.pixel(x, y));
    const std::vector<std::uint8_t> file = savedBytes(fresh);
    const std::size_t pixelOffset = 54;
    const std::size_t stride = (std::size_t(fresh.width()) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < fresh.height(); ++y) {
        const std::uint8_t* row = file.data() + pixelOffset + stride * std::size_t(fresh.height() - 1 - y);
        for (int x = 0; x < fresh.width(); ++x) {
            const std::uint8_t* bgr = row + std::size_t(x) * 3;
            rgb.insert(rgb.end(), { bgr[2], bgr[1], bgr[0] });
        }
    }
    return rgb;
}

// The position of the first differing pixel of two raw RGB pictures of this width.
std::string firstDifferentPixel(
    const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual, int width)
{
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.size()) + " bytes instead of "
            + std::to_string(expected.size());
    const auto [at, ignored] = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (at == expected.end())
        return {};
    const auto pixel = std::size_t(at - expected.begin()) / 3;
    return std::to_string(pixel % std::size_t(width)) + "," + std::to_string(pixel / std::size_t(width));
}

struct SuiteFile {
    std::string folder; // g, q or b
    std::string name; // without ".bmp"
};

void PrintTo(const SuiteFile& file, std::ostream* out) { *out << file.folder << "/" << file.name << ".bmp"; }

std::vector<SuiteFile> suiteFiles()
{
    std::vector<SuiteFile> files;
    for (const char* folder : { "g", "q", "b" }) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(TALVIKA_BMPSUITE) / folder, error))
            if (entry.path().extension() == ".bmp")
                files.push_back({ folder, entry.path().stem().string() });
    }
    std::sort(files.begin(), files.end(), [](const SuiteFile& a, const SuiteFile& b) {
        return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
    });
    return files;
}

std::string testName(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

class BmpSuite : public testing::TestWithParam<SuiteFile> { };

TEST(BmpSuiteFolder, HoldsTheSuite)
{
    EXPECT_GE(suiteFiles().size(), 60u) << "looked in " << TALVIKA_BMPSUITE;
}

// Good files load and match the reference pixels. Questionable and bad files load or are
// refused with one of the reader's two messages; what loads matches its reference too, where
// the suite has one, and survives being saved.
TEST_P(BmpSuite, LoadsOrRefusesAndMatchesTheReference)
{
    const SuiteFile& file = GetParam();
    const fs::path path = fs::path(TALVIKA_BMPSUITE) / file.folder / (file.name + ".bmp");
    std::optional<Bitmap> loaded;
    try {
        loaded = platform::loadBmpFile(path.string());
    } catch (const platform::Error& error) {
        const std::string message = error.what();
        EXPECT_NE(file.folder, "g") << "refused: " << message;
        EXPECT_TRUE(
            message == platform::messages::invalidBitmap || message == platform::messages::streamReadError)
            << message;
        return;
    }
    const fs::path reference = fs::path(TALVIKA_BMPSUITE) / "reference" / file.folder / (file.name + ".rgb");
    if (fs::exists(reference)) {
        EXPECT_EQ(firstDifferentPixel(fileBytes(reference), asReferenceRgb(*loaded), loaded->width()), "");
    }
    expectSurvivesSaving(*loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpSuite, testing::ValuesIn(suiteFiles()), [](const testing::TestParamInfo<SuiteFile>& info) {
        return info.param.folder + "_" + testName(info.param.name);
    });

class HostileBmp : public testing::TestWithParam<HostileFile> { };

TEST_P(HostileBmp, IsRefusedOrReadSafely)
{
    const HostileFile& file = GetParam();
    if (!file.refusal.empty()) {
        try {
            platform::decodeBmp(file.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.what(), file.refusal);
        }
        return;
    }
    const Bitmap loaded = platform::decodeBmp(file.bytes);
    EXPECT_EQ(loaded.width(), file.width);
    EXPECT_EQ(loaded.height(), file.height);
    if (!loaded.isEmpty()) {
        EXPECT_EQ(loaded.pixel(0, 0), file.topLeft);
    }
    expectSurvivesSaving(loaded);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileBmp, testing::ValuesIn(hostileFiles()),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

}
