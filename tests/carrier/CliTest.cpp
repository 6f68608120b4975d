// End-to-end runs of the built talvika-cli, each from a copy of the program in a folder of its
// own, so that its carrier file lands there.

#include "BmpBuilder.h"
#include "JpegBuilder.h"
#include "PngBuilder.h"
#include "TempFolder.h"
#include "platform/BmpFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string text(const std::vector<std::uint8_t>& bytes) { return { bytes.begin(), bytes.end() }; }

// A 6 × 3 RGBA cover whose every pixel differs in colour and alpha.
PngBuilder transparentCover()
{
    PngBuilder cover;
    cover.width = 6;
    cover.height = 3;
    cover.colourType = 6;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            cover.samples.insert(cover.samples.end(),
                { std::uint8_t(10 + x), std::uint8_t(20 + y), std::uint8_t(30 + x + y),
                    std::uint8_t(40 * x + y) });
    return cover;
}

class Cli : public testing::Test {
protected:
    TempFolder folder;
    std::string programFolder = folder.file("My.Tools/");
    std::string program = programFolder + "talvika-cli";

    void SetUp() override
    {
        std::filesystem::create_directory(programFolder);
        std::filesystem::copy_file(std::string(TALVIKA_BIN_DIR) + "/talvika-cli", program);
    }

    // Runs the program with arguments (already quoted for the shell) from the temporary folder,
    // not from the program's own.
    Outcome run(const std::string& arguments, const std::string& input = {})
    {
        return shell("'" + program + "' " + arguments, input);
    }

    // Runs a shell command in the temporary folder.
    Outcome shell(const std::string& commandLine, const std::string& input = {})
    {
        writeFileBytes(folder.file("stdin"), std::vector<std::uint8_t>(input.begin(), input.end()));
        const std::string command
            = "cd '" + folder.path() + "' && " + commandLine + " <stdin >stdout 2>stderr";
        const int status = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = text(readFileBytes(folder.file("stdout")));
        result.err = text(readFileBytes(folder.file("stderr")));
        return result;
    }
};

}

TEST_F(Cli, EncodesAndDecodesBesideTheProgramNotInTheCurrentFolder)
{
    const Outcome encoded = run("encode", "Привет, мир!\nвторая строка\n");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, "");
    EXPECT_TRUE(std::filesystem::exists(programFolder + "Code.code"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("Code.code")));

    const platform::Bitmap stored = platform::loadBmpFile(programFolder + "Code.code");
    EXPECT_EQ(stored.width(), 505);
    EXPECT_EQ(stored.pixel(1, 1), 29u) << "lines of 12 and 13 letters, each ending in CR LF";

    const Outcome decoded = run("decode");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "Привет, мир!\nвторая строка\n");
    EXPECT_TRUE(std::filesystem::exists(programFolder + "Code.code"));
    EXPECT_FALSE(std::filesystem::exists(programFolder + "Code.bmp"));

    const Outcome info = run("info");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
        "File: " + programFolder
            + "Code.code\nWidth: 505\nHeight: 17\nBits per pixel: 24\n"
              "Capacity: 503 characters\nStored length: 29\n");
}

TEST_F(Cli, HidesATextFileInACoverPicture)
{
    BmpBuilder cover;
    cover.width = 4;
    cover.height = 3;
    cover.pixels
        = BmpBuilder::rows24(4, 3, [](int x, int y) { return std::uint32_t(0x400000 + 16 * y + x); });
    writeFileBytes(folder.file("cover.bmp"), cover.build());
    writeFileBytes(folder.file("letter.txt"), { 'h', 'e', 'l', 'l', 'o', '\r', '\n' });

    const Outcome encoded = run("encode --from cover.bmp --to secret.bmp letter.txt");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_FALSE(std::filesystem::exists(programFolder + "Code.code"));
    const platform::Bitmap secret = platform::loadBmpFile(folder.file("secret.bmp"));
    EXPECT_EQ(secret.width(), 9) << "widened for 7 bytes";
    EXPECT_EQ(secret.pixel(0, 0), 0x400000u);
    EXPECT_EQ(secret.pixel(3, 2), 0x400023u);
    EXPECT_EQ(secret.pixel(0, 1), 0x400010u);
    EXPECT_EQ(secret.pixel(8, 2), 0xFFFFFFu);

    const Outcome decoded = run("decode secret.bmp");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "hello\n");
}

// Pillow, an independent reader, sees the cover's colours and alpha in every pixel but the text's,
// and those opaque.
TEST_F(Cli, HidesATextInATransparentPngCover)
{
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed";
    const PngBuilder cover = transparentCover();
    writeFileBytes(folder.file("cover.png"), cover.build());
    writeFileBytes(folder.file("letter.txt"), { 'h', 'i' });
    const Outcome encoded = run("encode --from cover.png --to secret.bmp letter.txt");
    EXPECT_EQ(encoded.status, 0) << encoded.err;

    const Outcome seen = shell(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('secret.bmp'); "
        "print(im.mode, *im.size); [print(*im.getpixel((x, y))) for y in range(3) for x in range(6)]\"");
    std::string expected = "RGBA 6 3\n";
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = cover.samples.data() + (y * 6 + x) * 4;
            if (y == 1 && x >= 1 && x <= 3) {
                const int value = x == 1 ? 2 : x == 2 ? 'h' : 'i';
                expected += std::to_string(value) + " 0 0 255\n";
            } else {
                expected += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2])
                    + " " + std::to_string(p[3]) + "\n";
            }
        }
    }
    EXPECT_EQ(seen.out, expected) << seen.err;

    const Outcome decoded = run("decode secret.bmp");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "hi");
}

TEST_F(Cli, ACutCoverWritesNothing)
{
    std::vector<std::uint8_t> cut = transparentCover().build();
    cut.resize(cut.size() - 20);
    writeFileBytes(folder.file("cover.png"), cut);
    const Outcome encoded = run("encode --from cover.png --to secret.bmp", "hi");
    EXPECT_EQ(encoded.status, 1);
    EXPECT_EQ(encoded.err, "Cannot read the PNG picture \"cover.png\": the file ends too early.\n");
    EXPECT_EQ(
        folder.names(), (std::vector<std::string> { "My.Tools", "cover.png", "stderr", "stdin", "stdout" }));
}

TEST_F(Cli, RawModeKeepsEveryByte)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    bytes += "\r\n\n\r";
    const Outcome encoded = run("encode --raw --to raw.bmp", bytes);
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    const Outcome decoded = run("decode --raw raw.bmp");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, bytes);

    // Text mode drops the zero byte and turns CR LF into LF.
    const Outcome asText = run("decode raw.bmp");
    EXPECT_EQ(asText.status, 0) << asText.err;
    EXPECT_EQ(asText.out.substr(0, 12), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C");
    EXPECT_EQ(asText.out.substr(asText.out.size() - 3), "\n\n\r");
}

struct FailureCase {
    const char* name;
    std::string arguments;
    std::string input;
    int status;
    std::string message; // the start of standard error; {folder} stands for the program folder
};

class CliFailures : public Cli, public testing::WithParamInterface<FailureCase> { };

TEST_P(CliFailures, ExitWithTheMessageOfTheErrorBox)
{
    const Outcome result = run(GetParam().arguments, GetParam().input);
    EXPECT_EQ(result.status, GetParam().status);
    std::string expected = GetParam().message;
    if (auto at = expected.find("{folder}"); at != std::string::npos)
        expected.replace(at, 8, programFolder);
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliFailures,
    testing::Values(FailureCase { "no_carrier_file", "decode", "", 1,
                        "Cannot open file \"{folder}Code.bmp\". No such file or directory.\n" },
        FailureCase { "unstorable_character", "encode", "ok\n日本", 1,
            "The character \"日\" (U+65E5) at line 2, column 1 cannot be stored: Windows-1251 has no such "
            "character.\n" },
        FailureCase { "missing_text_file", "encode nothing.txt", "", 1,
            "Cannot open file \"nothing.txt\". No such file or directory.\n" },
        FailureCase {
            "not_a_bitmap", "decode stdin", "plain text, not a picture", 1, "Bitmap image is not valid.\n" },
        FailureCase { "png_cover_cut_inside_its_header", "encode --from stdin --to out.bmp",
            text(PngBuilder().build()).substr(0, 20), 1,
            "Cannot read the PNG picture \"stdin\": the file ends too early.\n" },
        FailureCase { "jpeg_cover_cut_inside_its_scan", "encode --from stdin --to out.bmp", text([] {
                         JpegBuilder cover;
                         cover.width = cover.height = 512;
                         cover.truncateTo = 2000;
                         return cover.build();
                     }()),
            1, "Cannot read the JPEG picture \"stdin\": the file ends too early.\n" },
        FailureCase { "cover_of_no_known_format", "encode --from stdin --to out.bmp", "GIF89a", 1,
            "Cannot read the picture \"stdin\": it is not a BMP, PNG or JPEG file.\n" },
        FailureCase { "no_command", "", "", 2, "Usage:" },
        FailureCase { "unknown_option", "encode --fast", "", 2, "Usage:" },
        FailureCase { "two_files", "decode a b", "", 2, "Usage:" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, TellsItsVersion)
{
    const Outcome result = run("--version");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "talvika-cli 1.0.0.0\n");
}
