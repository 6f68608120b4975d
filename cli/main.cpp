// talvika-cli: the encode and decode commands for scripts and servers.

#include "ConsoleView.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "platform/BmpFile.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usageText = R"(Usage:
  talvika-cli encode [--raw] [--from PICTURE] [--to FILE] [TEXTFILE]
  talvika-cli decode [--raw] [FILE]
  talvika-cli info [FILE]
  talvika-cli --help | --version
)";

constexpr const char* helpText = R"(Hides a text in the pixels of a BMP picture and reads it back.

  encode    Stores the text of TEXTFILE, or of standard input, in the carrier file
            Code.code beside this program.
              --from PICTURE  start from this BMP picture instead of a white one
              --to FILE       write the picture to FILE instead, and rename nothing
  decode    Writes the text stored in Code.code beside this program, or in FILE,
            to standard output.
  info      Describes the carrier file or FILE: its size, capacity and stored length.

Texts are UTF-8 on the terminal and Windows-1251 in the picture; line breaks are
stored as CR LF. With --raw, bytes go in and out unchanged.

Exit status: 0 on success, 1 when the command fails, 2 on wrong usage.
)";

struct UsageError { };

struct Options {
    std::string command;
    bool raw = false;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> file;
};

Options parse(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        throw UsageError {};
    options.command = args[0];
    if (options.command != "encode" && options.command != "decode" && options.command != "info")
        throw UsageError {};
    bool onlyFiles = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw UsageError {};
            return args[++i];
        };
        if (!onlyFiles && arg == "--")
            onlyFiles = true;
        else if (!onlyFiles && arg == "--raw" && options.command != "info")
            options.raw = true;
        else if (!onlyFiles && arg == "--from" && options.command == "encode" && !options.from)
            options.from = value();
        else if (!onlyFiles && arg == "--to" && options.command == "encode" && !options.to)
            options.to = value();
        else if ((onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") && !options.file)
            options.file = arg;
        else
            throw UsageError {};
    }
    return options;
}

std::string readAll(std::FILE* stream, const std::string& name)
{
    // A file is read in one go into a string of its size; a pipe in pieces.
    std::string text;
    struct stat status { };
    if (::fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        text.resize(std::size_t(status.st_size));
        text.resize(std::fread(text.data(), 1, text.size(), stream));
    }
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    if (std::ferror(stream))
        throw platform::Error(platform::messages::cannotOpenFile(name, errno));
    return text;
}

std::string readSource(const std::optional<std::string>& file)
{
    if (!file || *file == "-")
        return readAll(stdin, "standard input");
    std::FILE* stream = std::fopen(file->c_str(), "rb");
    if (!stream)
        throw platform::Error(platform::messages::cannotOpenFile(*file, errno));
    std::string text;
    try {
        text = readAll(stream, *file);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    return text;
}

// Terminal text to carrier text: a leading byte order mark goes, and every line break, LF or
// CR LF, becomes CR LF.
std::string toCarrierLines(const std::string& text)
{
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string out;
    out.reserve(text.size() - start
        + std::size_t(std::count(text.begin() + std::ptrdiff_t(start), text.end(), '\n')));
    for (std::size_t from = start; from < text.size();) {
        const std::size_t lineFeed = std::min(text.find('\n', from), text.size());
        out.append(text, from, lineFeed - from);
        if (lineFeed == text.size())
            break;
        if (lineFeed == start || text[lineFeed - 1] != '\r')
            out += '\r';
        out += '\n';
        from = lineFeed + 1;
    }
    return out;
}

// Carrier text to terminal text: CR LF becomes LF.
void toTerminalLines(std::string& text)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

void writeOutput(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw platform::Error("Cannot write to standard output. " + platform::systemCause(errno));
}

using Command = void (*)(
    carrier::CommandView&, carrier::CarrierImage&, const carrier::CarrierFiles&, const carrier::TextCodec&);

// Runs a command and erases its progress line afterwards, whether it succeeds or fails, so that
// neither the output nor an error message lands behind the bar.
void runWithProgress(Command command, ConsoleView& view, carrier::CarrierImage& image,
    const carrier::CarrierFiles& files, const Options& options)
{
    try {
        command(view, image, files, options.raw ? carrier::rawBytes() : carrier::windows1251());
    } catch (...) {
        view.finishProgress();
        throw;
    }
    view.finishProgress();
}

int encode(const Options& options)
{
    std::string source = readSource(options.file);
    if (!options.raw)
        source = toCarrierLines(source);
    ConsoleView view(std::move(source), isatty(STDERR_FILENO));
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    if (options.from)
        image.replace(platform::loadPictureFile(*options.from));
    const auto files
        = options.to ? carrier::CarrierFiles::single(*options.to) : carrier::CarrierFiles::besideProgram();
    runWithProgress(carrier::encodeCommand, view, image, files, options);
    return 0;
}

int decode(const Options& options)
{
    ConsoleView view({}, isatty(STDERR_FILENO));
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    const auto files = options.file ? carrier::CarrierFiles::single(*options.file)
                                    : carrier::CarrierFiles::besideProgram();
    runWithProgress(carrier::decodeCommand, view, image, files, options);
    if (!options.raw)
        toTerminalLines(view.output());
    writeOutput(view.output());
    return 0;
}

int info(const Options& options)
{
    std::string path;
    if (options.file) {
        path = *options.file;
    } else {
        // Between commands the carrier file has its resting name; after a failed command it
        // may still have the working name.
        const auto files = carrier::CarrierFiles::besideProgram();
        path = access(files.restingName.c_str(), F_OK) == 0 ? files.restingName : files.workingName;
    }
    const platform::Bitmap carrier = platform::loadBmpFile(path);
    const std::int32_t length = carrier::getLength(carrier);
    std::string text = "File: " + path + "\n";
    text += "Width: " + std::to_string(carrier.width()) + "\n";
    text += "Height: " + std::to_string(carrier.height()) + "\n";
    text += "Bits per pixel: " + std::to_string(carrier.isEmpty() ? 0 : carrier.format().bitsPerPixel) + "\n";
    text += "Capacity: " + std::to_string(carrier::capacity(carrier)) + " characters\n";
    text += "Stored length: " + (length < 0 ? std::string("none") : std::to_string(length)) + "\n";
    writeOutput(text);
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        std::fputs("\n", stdout);
        std::fputs(helpText, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("talvika-cli " TALVIKA_VERSION);
        return 0;
    }
    try {
        const Options options = parse(argc, argv);
        if (options.command == "encode")
            return encode(options);
        if (options.command == "decode")
            return decode(options);
        return info(options);
    } catch (const UsageError&) {
        std::fputs(usageText, stderr);
        return 2;
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", platform::boxText(error.what()).c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s\n", platform::boxText(platform::messages::systemError(ENOMEM)).c_str());
        return 1;
    }
}
