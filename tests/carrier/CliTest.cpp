// End-to-end runs of the built talvika-cli, each from a copy of the program in a folder of its
// own, so that its carrier file lands there.

#include "BmpBuilder.h"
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
        writeFileBytes(folder.file("stdin"), std::vector<std::uint8_t>(input.begin(), input.end()));
        const std::string command
            = "cd '" + folder.path() + "' && '" + program + "' " + arguments + " <stdin >stdout 2>stderr";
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
