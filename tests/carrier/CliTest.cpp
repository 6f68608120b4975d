// End-to-end runs of the built talvika-cli, each from a copy of the program in a folder of its
// own, so that its carrier file lands there; or, in a build that keeps the carrier files in the
// user's data folder, in the data folder that the test gives it.

#include "BmpBuilder.h"
#include "JpegBuilder.h"
#include "PngBuilder.h"
#include "TempFolder.h"
#include "carrier/CarrierFiles.h"
#include "files/CarrierLocation.h"
#include "picture/BmpReader.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::string carrierFolder = files::builtCarrierLocation() == files::CarrierLocation::program
        ? programFolder
        : folder.file("data/talvika/");

    void SetUp() override
    {
        std::filesystem::create_directory(programFolder);
        std::filesystem::copy_file(std::string(TALVIKA_BIN_DIR) + "/talvika-cli", program);
        // Every program the test starts inherits it.
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
    }

    // Runs the program with arguments (already quoted for the shell) from the temporary folder,
    // not from the program's own. Its standard input is the input, or what the shell command
    // pipeFrom writes; its standard output goes to the file stdout, or to outputTo.
    Outcome run(const std::string& arguments, const std::string& input = {}, const std::string& pipeFrom = {},
        const std::string& outputTo = "stdout")
    {
        return shell("'" + program + "' " + arguments, input, pipeFrom, outputTo);
    }

    // Runs a shell command in the temporary folder, with standard input and output as for run.
    Outcome shell(const std::string& commandLine, const std::string& input = {},
        const std::string& pipeFrom = {}, const std::string& outputTo = "stdout")
    {
        writeFileBytes(folder.file("stdin"), std::vector<std::uint8_t>(input.begin(), input.end()));
        writeFileBytes(folder.file("stdout"), {});
        const std::string inputFrom = pipeFrom.empty() ? "cat stdin" : pipeFrom;
        const std::string command = "cd '" + folder.path() + "' && " + inputFrom + " | " + commandLine + " >"
            + outputTo + " 2>stderr";
        const int status = std::system(command.c_str());
        Outcome result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = text(readFileBytes(folder.file("stdout")));
        result.err = text(readFileBytes(folder.file("stderr")));
        return result;
    }
};

}

TEST_F(Cli, EncodesAndDecodesInTheCarrierFolderNotInTheCurrentFolder)
{
    const Outcome encoded = run("encode", "Привет, мир!\nвторая строка\n");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, "");
    EXPECT_TRUE(std::filesystem::exists(carrierFolder + "Code.code"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("Code.code")));
    if (carrierFolder != programFolder) {
        EXPECT_FALSE(std::filesystem::exists(programFolder + "Code.code"));
        EXPECT_EQ(std::filesystem::status(carrierFolder).permissions(), std::filesystem::perms(0700));
    }

    const picture::Bitmap stored = picture::loadBmpFile(carrierFolder + "Code.code");
    EXPECT_EQ(stored.width(), 505);
    EXPECT_EQ(stored.pixel(1, 1), 29u) << "lines of 12 and 13 letters, each ending in CR LF";

    const Outcome decoded = run("decode");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "Привет, мир!\nвторая строка\n");
    EXPECT_TRUE(std::filesystem::exists(carrierFolder + "Code.code"));
    EXPECT_FALSE(std::filesystem::exists(carrierFolder + "Code.bmp"));

    const Outcome info = run("info");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
        "File: " + carrierFolder
            + "Code.code\nFormat: BMP\nWidth: 505\nHeight: 17\nBits per pixel: 24\nCompression: none\n"
              "Header size: 40 bytes (BITMAPINFOHEADER)\nRow order: bottom-up\nPixel array offset: 54 bytes\n"
              "File size: 25826 bytes\nCapacity: 503 characters\nStored length: 29\n");
}

// After a second encode the new Code.bmp stays beside the older Code.code; decode reads the
// newer file, and info describes that same file.
TEST_F(Cli, InfoDescribesTheFileThatDecodeReads)
{
    ASSERT_EQ(run("encode", "first").status, 0);
    ASSERT_EQ(run("encode", "the second").status, 0);
    const carrier::CarrierFiles files = carrier::CarrierFiles::inFolder(carrierFolder);
    ASSERT_EQ(files.currentName(), files.workingName);

    const Outcome info = run("info");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "File: " + files.currentName());
    EXPECT_NE(info.out.find("\nStored length: 10\n"), std::string::npos) << info.out;
    EXPECT_EQ(run("decode").out, "the second");
}

// A picture is described as the file stores it: a palette BMP as 8 bits, not as the 24-bit
// picture in memory, and a PNG file from its own headers, with the length its pixel (1, 1) holds.
struct InfoCase {
    const char* name;
    std::string picture;
    std::string headers; // what info says between "File:" and "File size:"
    std::string capacity;
    bool isCarrier;
    std::string json; // what info --json says between "file" and "file_size"
};

void PrintTo(const InfoCase& row, std::ostream* out) { *out << row.name; }

class CliInfo : public Cli, public testing::WithParamInterface<InfoCase> { };

TEST_P(CliInfo, ShowsTheFilesOwnFormat)
{
    const std::string& picture = GetParam().picture;
    const Outcome info = run("info '" + picture + "'");
    EXPECT_EQ(info.status, 0) << info.err;
    const std::string stored = GetParam().isCarrier
        ? std::to_string(picture::decodePicture(picture::FileSource(picture), picture).pixel(1, 1))
        : "none";
    EXPECT_EQ(info.out,
        "File: " + picture + "\n" + GetParam().headers
            + "File size: " + std::to_string(std::filesystem::file_size(picture))
            + " bytes\nCapacity: " + GetParam().capacity + " characters\nStored length: " + stored + "\n");

    const Outcome json = run("info --json '" + picture + "'");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
        "{\"file\": \"" + picture + "\", " + GetParam().json
            + ", \"file_size\": " + std::to_string(std::filesystem::file_size(picture))
            + ", \"capacity\": " + GetParam().capacity + ", \"stored_length\": " + stored + "}\n");
}

INSTANTIATE_TEST_SUITE_P(Pictures, CliInfo,
    testing::Values(
        InfoCase { "palette_bmp", std::string(TALVIKA_BMPSUITE) + "/g/pal8rle.bmp",
            "Format: BMP\nWidth: 127\nHeight: 64\nBits per pixel: 8\nCompression: RLE8\n"
            "Header size: 40 bytes (BITMAPINFOHEADER)\nRow order: bottom-up\n"
            "Colour table: 252 colours\nPixel array offset: 1062 bytes\n",
            "125", true,
            R"j("format": "BMP", "width": 127, "height": 64, "bits_per_pixel": 8, "compression": "RLE8", )j"
            R"j("header_size": "40 bytes (BITMAPINFOHEADER)", "row_order": "bottom-up", )j"
            R"j("colour_table": 252, "pixel_array_offset": 1062)j" },
        InfoCase { "palette_png", std::string(TALVIKA_PNGSUITE) + "/basn3p08.png",
            "Format: PNG\nWidth: 32\nHeight: 32\nBits per pixel: 8\nCompression: deflate\n"
            "Colour type: palette\nBits per sample: 8\nInterlacing: none\nTransparency: none\n"
            "Cover saved as: 24 bits a pixel\n",
            "30", true,
            R"j("format": "PNG", "width": 32, "height": 32, "bits_per_pixel": 8, "compression": "deflate", )j"
            R"j("colour_type": "palette", "bits_per_sample": 8, "interlacing": "none", "transparency": "none", )j"
            R"j("cover_saved_as": "24 bits a pixel")j" }),
    [](const auto& info) { return std::string(info.param.name); });

// A JPEG picture is a cover and holds no text: its stored length is absent, null in JSON. A name
// with a line break, a control character or a byte that is no UTF-8 stays one JSON string.
TEST_F(Cli, InfoAsJsonShowsAnAbsentLengthAsNullAndEscapesTheName)
{
    const std::string name = "a\nb\x01\xFF\xC3\xA9\".jpg";
    writeFileBytes(folder.file(name), JpegBuilder().build());
    const Outcome json = run("info --json \"$(printf 'a\\nb\\001\\377\\303\\251\\042.jpg')\"");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
        R"j({"file": "a\u000ab\u0001\ufffdé\".jpg", "format": "JPEG", "width": 16, "height": 16, )j"
        R"j("bits_per_pixel": 24, "compression": "baseline", "colour_space": "YCbCr", "sampling": "4:4:4", )j"
        R"j("cover_saved_as": "24 bits a pixel", "file_size": )j"
            + std::to_string(std::filesystem::file_size(folder.file(name)))
            + R"j(, "capacity": 14, "stored_length": null})j" + "\n");
}

// The error box shows the system's report of an error on a line of its own; after the program's
// name, as Unix tools report, the message is one line.
TEST_F(Cli, ReportsAMessageOfTwoLinesOnOne)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    writeFileBytes(folder.file("long.txt"), std::vector<std::uint8_t>(16'000'000, 'a'));
    // The carrier of 16 million characters needs far more memory than the limit allows.
    const Outcome encoded = shell("(ulimit -v 200000 && '" + program + "' encode --to long.bmp long.txt)");
    EXPECT_EQ(encoded.status, 1);
    EXPECT_EQ(encoded.err, "talvika-cli: System Error.  Code: 12. Cannot allocate memory.\n");
    EXPECT_FALSE(folder.exists("long.bmp"));
}

// A picture too small to hold a length pixel, one row high or one pixel wide, holds no text:
// decode fails as the window's does, and info says so.
TEST_F(Cli, APictureWithoutALengthPixelHoldsNoText)
{
    auto bmp = [](int width, int height) {
        BmpBuilder file;
        file.width = width;
        file.height = height;
        file.pixels = BmpBuilder::rows24(width, height, [](int, int) { return 0xFFFFFFu; });
        return file.build();
    };
    PngBuilder oneWidePng;
    oneWidePng.width = 1;
    oneWidePng.height = 3;
    oneWidePng.samples.assign(9, 255);
    const std::pair<const char*, std::vector<std::uint8_t>> pictures[] = {
        { "one-row.bmp", bmp(10, 1) },
        { "one-wide.bmp", bmp(1, 3) },
        { "one-wide.png", oneWidePng.build() },
    };
    for (const auto& [name, bytes] : pictures) {
        writeFileBytes(folder.file(name), bytes);
        const Outcome decoded = run(std::string("decode ") + name);
        EXPECT_EQ(decoded.status, 1) << name;
        EXPECT_EQ(
            decoded.err, "talvika-cli: \"" + std::string(name) + "\": TProgressBar property out of range.\n");
        const Outcome info = run(std::string("info ") + name);
        EXPECT_EQ(info.status, 0) << name << ": " << info.err;
        EXPECT_NE(info.out.find("\nCapacity: 0 characters\nStored length: none\n"), std::string::npos)
            << name << ": " << info.out;
    }
}

// A PNG carrier keeps its cover's resolution, each direction its own, in pixels a metre.
TEST_F(Cli, APngCarrierKeepsItsCoversResolution)
{
    BmpBuilder cover;
    cover.xPixelsPerMetre = 3780;
    cover.yPixelsPerMetre = 2835;
    cover.pixels = BmpBuilder::rows24(2, 2, [](int, int) { return 0xFFFFFFu; });
    writeFileBytes(folder.file("cover.bmp"), cover.build());
    const Outcome encoded = run("encode --from cover.bmp --to secret.png", "hi");
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    const std::vector<std::uint8_t> png = readFileBytes(folder.file("secret.png"));
    const std::string type = "pHYs";
    const auto at = std::search(png.begin(), png.end(), type.begin(), type.end());
    ASSERT_NE(at, png.end());
    const std::vector<std::uint8_t> chunk(at - 4, at + 4 + 9);
    EXPECT_EQ(chunk,
        (std::vector<std::uint8_t> {
            0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x0E, 0xC4, 0, 0, 0x0B, 0x13, 1 }));
}

// How a JPEG cover's components are sampled: the usual names where they apply, and each
// component's factors otherwise.
TEST_F(Cli, InfoNamesHowAJpegIsSampled)
{
    for (const auto& [components, sampling] : { std::pair { 1, "one component" }, std::pair { 3, "4:4:4" },
             std::pair { 4, "1×1, 1×1, 1×1, 1×1" } }) {
        JpegBuilder cover;
        cover.components = components;
        writeFileBytes(folder.file("cover.jpg"), cover.build());
        const Outcome info = run("info cover.jpg");
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("\nSampling: " + std::string(sampling) + "\n"), std::string::npos)
            << components << " components: " << info.out;
    }
}

// "-" is standard input for every file the commands read, a pipe as well as a file; "=" joins
// an option to its value, and "--" ends the options.
// What a command writes on standard error when that is a terminal: the program runs on a
// pseudo-terminal, with standard input and output on files in the temporary folder.
std::string standardErrorOnATerminal(const std::string& program, const std::string& folder,
    const std::string& command, const std::string& input, const char* term = "xterm")
{
    writeFileBytes(folder + "/stdin", std::vector<std::uint8_t>(input.begin(), input.end()));
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        const int in = ::open((folder + "/stdin").c_str(), O_RDONLY);
        const int out = ::open((folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0)
            ::_exit(126);
        if (term)
            ::setenv("TERM", term, 1);
        else
            ::unsetenv("TERM");
        ::execl(program.c_str(), program.c_str(), command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child < 0)
        return "forkpty failed";
    std::string written;
    char buffer[4096];
    // The terminal reports EIO once the program has ended and closed its side.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
        written.append(buffer, std::size_t(std::max<ssize_t>(got, 0)));
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        written += "[exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "]";
    return written;
}

// The bar looks at the clock every 4096 characters, and shows itself at the first look: a long
// text shows it, and it is erased before the program ends, so that no output lands behind it.
TEST_F(Cli, ShowsProgressOnATerminalForLongTexts)
{
    const std::string longText(20000, 'x');
    for (const std::string command : { "encode", "decode" }) {
        const std::string bar = standardErrorOnATerminal(program, folder.path(), command, longText);
        EXPECT_EQ(bar.substr(0, 2), "\r[") << command << ": " << bar;
        EXPECT_NE(bar.find("% 40"), std::string::npos) << command << ": " << bar;
        EXPECT_NE(bar.find("/20000"), std::string::npos) << command << ": " << bar;
        const std::string erase = "\r\033[K";
        EXPECT_EQ(bar.substr(bar.size() - std::min(bar.size(), erase.size())), erase) << command;
    }
    EXPECT_EQ(text(readFileBytes(folder.file("stdout"))), longText);

    // However many looks at the clock, the bar is drawn at most once every 100 ms.
    const auto start = std::chrono::steady_clock::now();
    const std::string frames
        = standardErrorOnATerminal(program, folder.path(), "encode", std::string(4 << 20, 'z'));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto drawn = std::count(frames.begin(), frames.end(), '[');
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 1 + elapsed / std::chrono::milliseconds(100))
        << "in " << std::chrono::duration<double>(elapsed).count() << " s";

    // A text shorter than one look at the clock is done before a bar would help.
    for (const std::string command : { "encode", "decode" })
        EXPECT_EQ(standardErrorOnATerminal(program, folder.path(), command, std::string(4000, 'y')), "")
            << command;
    // Nor is a bar drawn where standard error is no terminal.
    EXPECT_EQ(run("decode").err, "");
}

// A terminal that TERM names "dumb", or does not name, is sent no escape sequence: the bar is
// erased by spaces over it.
TEST_F(Cli, ShowsProgressWithoutEscapesWhereTheTerminalTakesNone)
{
    for (const char* term : { "dumb", static_cast<const char*>(nullptr) }) {
        const std::string bar
            = standardErrorOnATerminal(program, folder.path(), "encode", std::string(20000, 'x'), term);
        const std::string shown = term ? term : "unset";
        EXPECT_EQ(bar.substr(0, 2), "\r[") << shown << ": " << bar;
        EXPECT_EQ(bar.find('\033'), std::string::npos) << shown << ": " << bar;
        const std::size_t erased = bar.rfind('\r', bar.size() - 2);
        ASSERT_NE(erased, std::string::npos) << shown;
        const std::string drawn
            = bar.substr(bar.rfind('\r', erased - 1) + 1, erased - bar.rfind('\r', erased - 1) - 1);
        EXPECT_EQ(bar.substr(erased), "\r" + std::string(drawn.size(), ' ') + "\r") << shown << ": " << bar;
    }
}

// Every line of the help fits a terminal of 80 columns.
TEST_F(Cli, HelpFitsEightyColumns)
{
    for (const std::string command : { "", "encode ", "decode ", "info " }) {
        const Outcome help = run(command + "--help");
        EXPECT_EQ(help.status, 0) << command;
        std::size_t start = 0;
        for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 80u) << command << "--help: " << help.out.substr(start, end - start);
    }
}

TEST_F(Cli, ReadsPicturesAndTextsFromStandardInput)
{
    BmpBuilder cover;
    cover.pixels
        = BmpBuilder::rows24(2, 2, [](int x, int y) { return std::uint32_t(0x102030 + 16 * y + x); });
    writeFileBytes(folder.file("cover.bmp"), cover.build());
    writeFileBytes(folder.file("-letter.txt"), { 'h', 'i' });

    const Outcome encoded = run("encode --from=- --to=secret.bmp -- -letter.txt", {}, "cat cover.bmp");
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(picture::loadBmpFile(folder.file("secret.bmp")).pixel(0, 0), 0x102030u);

    EXPECT_EQ(run("decode -", {}, "cat secret.bmp").out, "hi");
    EXPECT_EQ(run("decode -", text(readFileBytes(folder.file("secret.bmp")))).out, "hi") << "a file";
    EXPECT_EQ(run("decode --raw -- -", {}, "cat secret.bmp").out, "hi");
    const Outcome info = run("info -", {}, "cat secret.bmp");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\nWidth: 4\nHeight: 2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nStored length: 2\n"), std::string::npos) << info.out;
    EXPECT_EQ(run("encode --to from-pipe.bmp -", "piped").status, 0);
    EXPECT_EQ(run("decode from-pipe.bmp").out, "piped");
}

struct HelpCase {
    const char* name;
    std::string arguments;
    std::string firstLines;
};

void PrintTo(const HelpCase& row, std::ostream* out) { *out << row.name; }

class CliHelp : public Cli, public testing::WithParamInterface<HelpCase> { };

TEST_P(CliHelp, GoesToStandardOutput)
{
    const Outcome result = run(GetParam().arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, GetParam().firstLines.size()), GetParam().firstLines);
    EXPECT_EQ(result.err, "");
    // Every help names its help option in the same words.
    if (std::string(GetParam().name) != "version") {
        EXPECT_NE(result.out.find("\n  -h,--help           Print this help and exit\n"), std::string::npos)
            << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CliHelp,
    testing::Values(HelpCase { "program", "--help",
                        "Hides a text in the pixels of a BMP picture and reads it back.\n"
                        "Usage: talvika-cli [OPTIONS] [SUBCOMMAND]\n" },
        HelpCase { "short", "-h", "Hides a text" },
        HelpCase { "encode", "encode --help",
            "Store a text in the carrier file Code.code\n"
            "Usage: talvika-cli encode [OPTIONS] [TEXTFILE]\n" },
        HelpCase { "decode", "decode -h --raw",
            "Print the text stored in Code.code, or in FILE\n"
            "Usage: talvika-cli decode [OPTIONS] [FILE]\n" },
        HelpCase { "info", "info --help", "Describe Code.code or FILE" },
        HelpCase { "version", "--version",
            "talvika-cli (Тальвика текста) 1.0.0.0\n"
            "Copyright (c) 2026 The Тальвика authors\n"
            "License MIT: " }),
    [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_FALSE(std::filesystem::exists(carrierFolder + "Code.code"));
    const picture::Bitmap secret = picture::loadBmpFile(folder.file("secret.bmp"));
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
// A picture with alpha, as a PNG file and as a 32-bit BMP file with an alpha mask: the text's
// pixels become opaque, and the others keep their colours and alpha.
TEST_F(Cli, HidesATextInATransparentCover)
{
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed";
    const PngBuilder cover = transparentCover();
    BmpBuilder bmpCover;
    bmpCover.headerSize = 108;
    bmpCover.width = 6;
    bmpCover.height = 3;
    bmpCover.bitsPerPixel = 32;
    bmpCover.compression = 3;
    bmpCover.masks = { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 };
    for (int y = 2; y >= 0; --y)
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = cover.samples.data() + (y * 6 + x) * 4;
            bmpCover.pixels.insert(bmpCover.pixels.end(), { p[2], p[1], p[0], p[3] });
        }
    writeFileBytes(folder.file("cover.png"), cover.build());
    writeFileBytes(folder.file("cover.bmp"), bmpCover.build());
    writeFileBytes(folder.file("letter.txt"), { 'h', 'i' });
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

    for (const std::string name : { "cover.png", "cover.bmp" }) {
        const Outcome encoded = run("encode --from " + name + " --to secret.bmp letter.txt");
        EXPECT_EQ(encoded.status, 0) << name << ": " << encoded.err;
        const Outcome seen = shell(
            "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('secret.bmp'); "
            "print(im.mode, *im.size); [print(*im.getpixel((x, y))) for y in range(3) for x in range(6)]\"");
        EXPECT_EQ(seen.out, expected) << name << ": " << seen.err;
        const Outcome decoded = run("decode secret.bmp");
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.out, "hi") << name;
    }
}

TEST_F(Cli, ACutCoverWritesNothing)
{
    std::vector<std::uint8_t> cut = transparentCover().build();
    cut.resize(cut.size() - 20);
    writeFileBytes(folder.file("cover.png"), cut);
    const Outcome encoded = run("encode --from cover.png --to secret.bmp", "hi");
    EXPECT_EQ(encoded.status, 1);
    EXPECT_EQ(
        encoded.err, "talvika-cli: Cannot read the PNG picture \"cover.png\": the file ends too early.\n");
    EXPECT_EQ(
        folder.names(), (std::vector<std::string> { "My.Tools", "cover.png", "stderr", "stdin", "stdout" }));
}

// A carrier file cut short at chosen points of its data row: decode prints the characters the
// file holds and, where that is less than the stored text, says so and exits with 1, so that a
// script never takes part of a text for the whole; info says where the file ends. A fresh
// carrier's data row starts at byte 22794, its length pixel at 22797, its text at 22800.
TEST_F(Cli, ACutCarrierPrintsWhatItHoldsAndFails)
{
    std::string stored;
    for (int i = 0; i < 400; ++i)
        stored += char('a' + i % 26);
    ASSERT_EQ(run("encode --to long.bmp", stored).status, 0);
    const std::vector<std::uint8_t> whole = readFileBytes(folder.file("long.bmp"));
    ASSERT_EQ(whole.size(), 25826u);
    struct Cut {
        std::size_t size;
        std::size_t printed; // characters
        std::string message; // empty where decode succeeds
    };
    const std::string lengthCut
        = "talvika-cli: \"cut.bmp\" is cut short before its length pixel, so the length of its "
          "text is unknown\n";
    auto textCut = [](int held) {
        return "talvika-cli: \"cut.bmp\" is cut short: it holds " + std::to_string(held)
            + " of the 400 characters stored in it, and only those were written\n";
    };
    for (const Cut& cut : { Cut { 54, 0, lengthCut }, Cut { 22794, 0, lengthCut },
             Cut { 22797, 0, lengthCut }, Cut { 22799, 0, lengthCut }, Cut { 22800, 0, textCut(0) },
             Cut { 22803, 1, textCut(1) }, Cut { 23000, 66, textCut(66) }, Cut { 23999, 399, textCut(399) },
             Cut { 24000, 400, "" }, Cut { 25825, 400, "" } }) {
        writeFileBytes(folder.file("cut.bmp"), { whole.begin(), whole.begin() + std::ptrdiff_t(cut.size) });
        const Outcome decoded = run("decode cut.bmp");
        EXPECT_EQ(decoded.status, cut.message.empty() ? 0 : 1) << "cut to " << cut.size;
        EXPECT_EQ(decoded.out, stored.substr(0, cut.printed)) << "cut to " << cut.size;
        EXPECT_EQ(decoded.err, cut.message) << "cut to " << cut.size;
    }

    // Cut in its headers, and with the data row's first pixel whole but not the length pixel.
    for (const std::size_t size : { 54, 22797, 22799 }) {
        writeFileBytes(folder.file("cut.bmp"), { whole.begin(), whole.begin() + std::ptrdiff_t(size) });
        const std::string shown = run("info cut.bmp").out;
        EXPECT_NE(shown.find("\nStored length: unknown\nCut: the file is cut short at byte "
                      + std::to_string(size) + ", before the length pixel\n"),
            std::string::npos)
            << shown;
    }
    writeFileBytes(folder.file("cut.bmp"), { whole.begin(), whole.begin() + 54 });
    const std::string cutJson = run("info --json cut.bmp").out;
    EXPECT_NE(cutJson.find("\"stored_length\": null, \"cut\": \"the file is cut short at byte 54, before "
                           "the length pixel\"}"),
        std::string::npos)
        << cutJson;
    writeFileBytes(folder.file("cut.bmp"), { whole.begin(), whole.begin() + 23000 });
    const Outcome info = run("info cut.bmp");
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("\nStored length: 400\nCut: the file is cut short at byte 23000, after 66 of the "
                            "stored characters\n"),
        std::string::npos)
        << info.out;

    // A length beyond the row: the row's characters, and a message.
    std::vector<std::uint8_t> longer = whole;
    longer[22797 + 2] = 600 % 256;
    longer[22797 + 1] = 600 / 256;
    writeFileBytes(folder.file("longer.bmp"), longer);
    const Outcome beyond = run("decode - < longer.bmp");
    EXPECT_EQ(beyond.status, 1);
    std::string white; // the row's white pixels after the text, 0xFF in red: "я"
    for (int i = 400; i < 503; ++i)
        white += "я";
    EXPECT_EQ(beyond.out, stored + white);
    EXPECT_EQ(beyond.err,
        "talvika-cli: standard input stores a length of 600, but its row holds 503 characters, and only "
        "those were "
        "written\n");
}

// A text of one-, two- and three-byte characters much longer than the view's buffer of output,
// so that its characters land across the buffer's end in every way, comes back whole; and so do
// the raw bytes of one long line.
TEST_F(Cli, DecodesTextsLongerThanTheOutputBuffer)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += i % 7 == 0 ? "a\n" : "ж…";
    ASSERT_EQ(run("encode --to long.bmp", text).status, 0);
    const Outcome decoded = run("decode long.bmp");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, text);

    const std::string line(9000, 'x');
    ASSERT_EQ(run("encode --raw --to line.bmp", line).status, 0);
    EXPECT_EQ(run("decode --raw line.bmp").out, line);
}

// A long text is printed as it is read where standard output is a file and nothing but a read
// error can stop the decode half-way; a write that fails there is told, and the carrier file
// is back under its resting name. Where standard output is no file, the text is printed once it
// is read, and a failed write is told all the same.
TEST_F(Cli, TellsAFailedWriteOfALongText)
{
    std::string stored;
    for (int i = 0; i < 1200000; ++i)
        stored += char('a' + i % 26);
    ASSERT_EQ(run("encode", stored).status, 0);
    ASSERT_EQ(run("decode").out, stored);

    // A file that may grow to 64 blocks: the write past them fails rather than ending the program.
    const Outcome tooLarge = shell("(trap '' XFSZ; ulimit -f 64; '" + program + "' decode)");
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_EQ(tooLarge.err, "talvika-cli: Cannot write to standard output. File too large.\n");
    EXPECT_LT(tooLarge.out.size(), stored.size());
    EXPECT_EQ(tooLarge.out, stored.substr(0, tooLarge.out.size()));
    EXPECT_TRUE(std::filesystem::exists(carrierFolder + "Code.code"));
    EXPECT_FALSE(std::filesystem::exists(carrierFolder + "Code.bmp"));

    const Outcome full = run("decode", "", "", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "talvika-cli: Cannot write to standard output. No space left on device.\n");
    // A pipe whose reader has gone: with SIGPIPE ignored, the write says so.
    shell("(trap '' PIPE; '" + program + "' decode 2>closed; echo $? >status) | true");
    EXPECT_EQ(text(readFileBytes(folder.file("status"))), "1\n");
    EXPECT_EQ(text(readFileBytes(folder.file("closed"))),
        "talvika-cli: Cannot write to standard output. Broken pipe.\n");
    EXPECT_TRUE(std::filesystem::exists(carrierFolder + "Code.code"));
}

// A PNG carrier's data row is checked as it is inflated: a long text whose file is damaged in
// its data row, past the first window of characters, prints nothing, not the part before the
// damage, even to a file. So does a palette carrier's.
TEST_F(Cli, ADamagedPngCarrierPrintsNothingOfALongText)
{
    // Bytes that hardly compress, so that the data row takes most of the file: of every value,
    // which makes an RGB carrier, and of 200 values, which makes a palette carrier.
    for (const int values : { 256, 200 }) {
        std::string stored;
        std::uint32_t state = 1;
        for (int i = 0; i < 1200000; ++i) {
            state = state * 1664525 + 1013904223;
            stored += char((state >> 24) % std::uint32_t(values));
        }
        ASSERT_EQ(run("encode --raw --to long.png", stored).status, 0);
        std::vector<std::uint8_t> bytes = readFileBytes(folder.file("long.png"));
        ASSERT_GT(bytes.size(), stored.size() * 9 / 10);
        ASSERT_EQ(bytes[25], values == 256 ? 2 : 3) << "colour type";
        ASSERT_TRUE(run("decode --raw long.png").out == stored);
        bytes[bytes.size() * 9 / 10] ^= 0xFF;
        writeFileBytes(folder.file("long.png"), bytes);
        const Outcome damaged = run("decode --raw long.png");
        EXPECT_EQ(damaged.status, 1) << values << " values";
        EXPECT_TRUE(damaged.out.empty()) << damaged.out.size() << " bytes printed of " << values << " values";
        EXPECT_NE(damaged.err, "");
    }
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
    EXPECT_EQ(asText.out.substr(12, 2), "\r\x0E") << "a CR that no LF follows stays";
    EXPECT_EQ(asText.out.substr(asText.out.size() - 3), "\n\n\r");
}

// A decode hands the view its characters a window of 4096 at a time: a CR LF split between two
// windows is one line break all the same, and a CR that ends a window stays one.
TEST_F(Cli, TurnsCrLfIntoLfAcrossTheWindowsOfADecode)
{
    // Where each piece starts, 0-based: character k is bytes[k - 1], and a window ends at each
    // multiple of 4096.
    const std::pair<std::size_t, std::string> pieces[] = {
        { 4095, "\r\n" }, // split between the first two windows
        { 8190, "\r\n" }, // inside the second
        { 12287, "\rx" }, // a lone CR ends the third
        { 16382, "\r\r\n" }, // a lone CR, then a CR LF split between the fourth and fifth
    };
    std::string bytes;
    for (const auto& [at, piece] : pieces) {
        bytes.resize(at, 'x');
        bytes += piece;
    }
    bytes += "\xE9\r";
    ASSERT_EQ(run("encode --raw --to lines.bmp", bytes).status, 0);
    std::string expected;
    for (std::size_t at = 0; at < bytes.size(); ++at)
        if (!(bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n'))
            expected += bytes[at] == '\xE9' ? "\xD0\xB9" : std::string(1, bytes[at]);
    const Outcome decoded = run("decode lines.bmp");
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, expected);
}

struct FailureCase {
    const char* name;
    std::string arguments;
    std::string input;
    int status;
    std::string message; // the start of standard error; {folder} stands for the carrier folder
    std::string setup = {}; // a shell command run first in the temporary folder
    std::string pipeFrom = {}; // a shell command whose output is standard input
    std::string outputTo = "stdout";
};

// Rows are named in test output by their names alone.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class CliFailures : public Cli, public testing::WithParamInterface<FailureCase> { };

TEST_P(CliFailures, ExitWithTheMessageOfTheErrorBox)
{
    if (!GetParam().setup.empty()) {
        ASSERT_EQ(std::system(("cd '" + folder.path() + "' && " + GetParam().setup).c_str()), 0);
    }
    const Outcome result
        = run(GetParam().arguments, GetParam().input, GetParam().pipeFrom, GetParam().outputTo);
    EXPECT_EQ(result.status, GetParam().status);
    // A command that fails says so after the program's name, as a usage mistake does.
    std::string expected = (GetParam().status == 1 ? "talvika-cli: " : "") + GetParam().message;
    if (auto at = expected.find("{folder}"); at != std::string::npos)
        expected.replace(at, 8, carrierFolder);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), GetParam().status == 1 ? 1 : 2);
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_EQ(result.out, "");
}

const std::string tooLong = " bytes long, but a carrier holds at most 16777215 bytes.\n";

INSTANTIATE_TEST_SUITE_P(Cases, CliFailures,
    testing::Values(FailureCase { "no_carrier_file", "decode", "", 1,
                        "Cannot open file \"{folder}Code.bmp\". No such file or directory.\n" },
        // The codec's refusals are its own tests'; one shows their form on standard error.
        FailureCase { "unstorable_character", "encode", "ok\n日本", 1,
            "The character \"日\" (U+65E5) at line 2, column 1 cannot be stored: Windows-1251 has no such "
            "character.\n" },
        FailureCase { "control_character_in_a_file_name", "decode \"$(printf 'a\\033[2Jb')\"", "", 1,
            "Cannot open file \"a\\x1B[2Jb\". No such file or directory.\n" },
        // Nor may a line break in a name forge a line of output.
        FailureCase { "line_break_in_a_file_name", "decode \"$(printf 'missing\\nforged line.bmp')\"", "", 1,
            "Cannot open file \"missing\\x0Aforged line.bmp\". No such file or directory.\n" },
        FailureCase { "line_break_in_a_cover_name", "encode --from \"$(printf 'a\\nb.png')\" --to out.bmp",
            "", 1, "Cannot open file \"a\\x0Ab.png\". No such file or directory.\n" },
        FailureCase { "line_break_in_an_unknown_command", "\"$(printf 'fr\\nob')\"", "", 2,
            "talvika-cli: unknown command 'fr\\x0Aob'\nTry 'talvika-cli --help' for more information.\n" },
        FailureCase { "missing_text_file", "encode nothing.txt", "", 1,
            "Cannot open file \"nothing.txt\". No such file or directory.\n" },
        FailureCase { "not_a_bitmap", "decode stdin", "plain text, not a picture", 1,
            "\"stdin\": Bitmap image is not valid.\n" },
        FailureCase { "picture_cut_short", "info stdin", "BM\x01", 1, "\"stdin\": Stream read error.\n" },
        FailureCase { "not_a_bitmap_from_a_pipe", "decode -", "plain text, not a picture", 1,
            "standard input: Bitmap image is not valid.\n" },
        // The empty file that is a carrier of 0 by 0 pixels is the carrier file's rule alone.
        FailureCase { "empty_cover_picture", "encode --from stdin --to out.bmp /dev/null", "", 1,
            "Cannot read the picture \"stdin\": the file is empty.\n" },
        FailureCase { "empty_cover_picture_from_a_pipe", "encode --from - --to out.bmp /dev/null", "", 1,
            "Cannot read the picture \"standard input\": the file is empty.\n" },
        FailureCase { "empty_named_carrier", "decode stdin", "", 1,
            "\"stdin\": TProgressBar property out of range.\n" },
        // Refused by their size, before a byte is read: the file is a terabyte of nothing.
        FailureCase { "raw_file_longer_than_a_carrier", "encode --raw huge.txt", "", 1,
            "The text is 16777216" + tooLong, "truncate -s 16777216 huge.txt" },
        FailureCase { "text_file_longer_than_any_that_fits", "encode huge.txt", "", 1,
            "The text is 1099511627776" + tooLong, "truncate -s 1T huge.txt" },
        // A stream is read one byte past the longest text that fits: 3 bytes of UTF-8 for each stored
        // byte, and a byte order mark, in text mode.
        FailureCase { "raw_stream_longer_than_a_carrier", "encode --raw", "", 1,
            "The text is more than 16777215" + tooLong, "", "head -c 16777216 /dev/zero" },
        FailureCase { "endless_text_stream", "encode", "", 1, "The text is more than 50331648" + tooLong, "",
            "cat /dev/zero" },
        FailureCase { "help_not_written", "--help", "", 1,
            "Cannot write to standard output. No space left on device.\n", "", "", "/dev/full" },
        FailureCase { "version_not_written", "--version", "", 1,
            "Cannot write to standard output. No space left on device.\n", "", "", "/dev/full" },
        FailureCase { "no_command", "", "", 2,
            "talvika-cli: no command given\nTry 'talvika-cli --help' for more information.\n" },
        FailureCase { "unknown_command", "frob", "", 2,
            "talvika-cli: unknown command 'frob'\nTry 'talvika-cli --help' for more information.\n" },
        FailureCase { "unknown_option", "encode --frm x.bmp", "", 2,
            "talvika-cli: unknown option '--frm'\nTry 'talvika-cli encode --help' for more information.\n" },
        FailureCase { "unknown_option_before_the_command", "--frm", "", 2,
            "talvika-cli: unknown option '--frm'\nTry 'talvika-cli --help' for more information.\n" },
        FailureCase { "two_files", "decode a b", "", 2,
            "talvika-cli: unexpected argument 'b'\nTry 'talvika-cli decode --help' for more information.\n" },
        FailureCase { "two_file_names", "decode a.bmp b.bmp", "", 2,
            "talvika-cli: unexpected argument 'b.bmp'\nTry 'talvika-cli decode --help' for more "
            "information.\n" },
        FailureCase { "standard_input_after_a_file", "decode a.bmp -", "", 2,
            "talvika-cli: unexpected argument '-'\nTry 'talvika-cli decode --help' for more information.\n" },
        FailureCase {
            "option_of_another_command", "info --raw", "", 2, "talvika-cli: unknown option '--raw'\n" },
        FailureCase {
            "option_without_its_value", "encode --to", "", 2, "talvika-cli: option '--to' needs a value\n" },
        FailureCase { "option_twice", "encode --to a.bmp --to b.bmp", "", 2,
            "talvika-cli: option '--to' is given more than once\n" },
        FailureCase {
            "value_for_a_flag", "decode --raw=maybe", "", 2, "talvika-cli: option '--raw' takes no value\n" },
        // CLI11 would take these as true, but a flag takes no value at all.
        FailureCase {
            "flag_given_one", "encode --raw=1", "", 2, "talvika-cli: option '--raw' takes no value\n" },
        FailureCase {
            "flag_given_true", "decode --raw=true", "", 2, "talvika-cli: option '--raw' takes no value\n" },
        FailureCase { "json_flag_given_a_value", "info --json=yes", "", 2,
            "talvika-cli: option '--json' takes no value\n" },
        // A flag of another command is unknown, with a value or without.
        FailureCase { "another_commands_flag_given_a_value", "info --raw=1", "", 2,
            "talvika-cli: unknown option '--raw=1'\nTry 'talvika-cli info --help' for more information.\n" },
        FailureCase { "option_twice_with_equals", "encode --from=a.bmp --from b.bmp", "", 2,
            "talvika-cli: option '--from' is given more than once\n" },
        FailureCase { "picture_to_standard_output", "encode --to -", "", 2,
            "talvika-cli: --to cannot write to standard output; to name a file \"-\", write --to ./-\n" },
        FailureCase { "picture_and_text_both_from_standard_input", "encode --from -", "", 2,
            "talvika-cli: standard input cannot hold both the picture and the text; name the TEXTFILE\n" },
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
        FailureCase { "info_of_a_jpeg_cut_inside_its_header", "info -", text([] {
                         JpegBuilder picture;
                         picture.truncateTo = 20;
                         return picture.build();
                     }()),
            1, "Cannot read the JPEG picture \"standard input\": the file ends too early.\n" },
        FailureCase { "cover_of_no_known_format", "encode --from stdin --to out.bmp", "GIF89a", 1,
            "Cannot read the picture \"stdin\": it is not a BMP, PNG or JPEG file.\n" }),
    [](const auto& info) { return std::string(info.param.name); });
