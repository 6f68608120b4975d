// talvika-cli: the encode and decode commands for scripts and servers.

#include "CliMessages.h"
#include "ConsoleView.h"
#include "InputReading.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "files/FolderLock.h"
#include "picture/ByteSource.h"
#include "picture/PictureFile.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* description = "Hides a text in the pixels of a BMP picture and reads it back.";

// The end of the help.
constexpr const char* helpFooter
    = R"(Texts are UTF-8 on the terminal and Windows-1251 in the picture; line breaks are
stored as CR LF and come back as LF. A character that Windows-1251 cannot hold,
and a zero byte, is refused with its line and column. With --raw, bytes go in and
out unchanged. A FILE, PICTURE or TEXTFILE of "-" is standard input.
Run "talvika-cli COMMAND --help" for the options of a command.

Exit status:
  0  success
  1  the command failed; the message is on standard error
  2  wrong usage

Examples:
  $ echo 'Hello, world' | talvika-cli encode
  $ talvika-cli decode
  $ talvika-cli encode --from cover.bmp --to secret.bmp letter.txt
  $ talvika-cli decode secret.bmp > letter-again.txt
  $ talvika-cli info secret.bmp)";

// The version in the GNU form: the name and version, the copyright line, and the licence.
constexpr const char* versionText
    = "talvika-cli (Тальвика текста) " TALVIKA_VERSION "\n" TALVIKA_COPYRIGHT "\n"
      "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";

// Wrong usage: the message names what was not understood, and the hint names the help to read.
struct UsageError {
    std::string message;
    std::string helpCommand;
};

struct Options {
    std::string command;
    bool raw = false;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> file;
};

void writeOutput(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw platform::Error(cli::messages::cannotWriteStandardOutput(errno));
}

// CLI11's words for a mistake in an option, in ours; it names the option first ("--to: …").
std::string usageMessage(const CLI::ParseError& error)
{
    std::string message = error.what();
    const std::string option = message.substr(0, message.find(':'));
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && message.find("missing") != std::string::npos)
        return cli::messages::optionNeedsValue(option);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
        return cli::messages::optionGivenTwice(option);
    if (dynamic_cast<const CLI::ConversionError*>(&error) && message.find(" = ") != std::string::npos) {
        const std::size_t start = message.find(": ") + 2;
        return cli::messages::optionTakesNoValue(message.substr(start, message.find(" = ") - start));
    }
    if (!message.empty())
        message[0] = char(std::tolower(static_cast<unsigned char>(message[0])));
    return message;
}

// Parses the command line. Help and the version are written here; their absence is the return
// of a command to run.
std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    CLI::App app(description, "talvika-cli");
    app.footer(helpFooter);
    app.set_help_flag("-h,--help", "Print this help and exit");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    app.allow_extras();
    app.get_formatter()->column_width(22);

    CLI::App* encode
        = app.add_subcommand("encode", "Store a text in the carrier file Code.code beside this program");
    encode->add_flag("--raw", options.raw, "Store the bytes unchanged instead of UTF-8 text");
    encode
        ->add_option(
            "--from", options.from, "Start from this BMP, PNG or JPEG picture instead of a white one")
        ->type_name("PICTURE");
    encode
        ->add_option("--to", options.to,
            "Write the picture to FILE instead, and rename nothing; a FILE ending in .png is a PNG file, "
            "any other a BMP file")
        ->type_name("FILE");
    encode->add_option("TEXTFILE", options.file, "The text to store; standard input by default")
        ->type_name("");

    CLI::App* decode
        = app.add_subcommand("decode", "Write the text stored in Code.code, or in FILE, to standard output");
    decode->add_flag("--raw", options.raw, "Write the stored bytes unchanged instead of UTF-8 text");
    decode->add_option("FILE", options.file, "The picture to read instead of the carrier file")
        ->type_name("");

    CLI::App* info = app.add_subcommand(
        "info", "Describe the carrier file, or FILE: its format, capacity and stored length");
    info->add_option("FILE", options.file, "The picture to describe instead of the carrier file")
        ->type_name("");

    for (CLI::App* command : { encode, decode, info }) {
        command->allow_extras();
        command->footer("");
        command->set_help_flag("-h,--help", "Print this help and exit");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        writeOutput(app.help());
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
        throw UsageError { usageMessage(error), command ? command->get_name() : "" };
    }
    if (version) {
        writeOutput(versionText);
        return std::nullopt;
    }

    const auto commands = app.get_subcommands();
    if (commands.empty()) {
        const auto extra = app.remaining();
        if (extra.empty())
            throw UsageError { cli::messages::noCommand, "" };
        if (!extra.front().empty() && extra.front()[0] == '-')
            throw UsageError { cli::messages::unknownOption(extra.front()), "" };
        throw UsageError { cli::messages::unknownCommand(extra.front()), "" };
    }
    CLI::App* command = commands.front();
    options.command = command->get_name();
    // What is left over, in a command's words or after it: an option it does not know, or a
    // second file.
    // CLI11 keeps the "--" that ended the options among them.
    for (const CLI::App* part : { command, &app }) {
        for (const std::string& word : part->remaining()) {
            if (word == "--")
                continue;
            if (word.size() > 1 && word[0] == '-')
                throw UsageError { cli::messages::unknownOption(word), options.command };
            throw UsageError { cli::messages::unexpectedArgument(word), options.command };
        }
    }
    // A picture is saved by renaming a finished file, which standard output cannot take.
    if (options.to == "-")
        throw UsageError { cli::messages::toStandardOutput, options.command };
    if (options.from == "-" && (!options.file || options.file == "-"))
        throw UsageError { cli::messages::standardInputTwice, options.command };
    return options;
}

const carrier::TextCodec& codecOf(const Options& options)
{
    return options.raw ? carrier::rawBytes() : carrier::windows1251();
}

// Runs a command and erases its progress line afterwards, whether it succeeds or fails, so that
// neither the output nor an error message lands behind the bar.
void runWithProgress(carrier::Command command, ConsoleView& view, carrier::CarrierImage& image,
    const carrier::CarrierFiles& files, const Options& options)
{
    try {
        command(view, image, files, codecOf(options));
    } catch (...) {
        view.finishProgress();
        throw;
    }
    view.finishProgress();
}

int encode(const Options& options)
{
    // A name that asks for JPEG is refused before the text is read or anything is written.
    const auto files = options.to ? carrier::CarrierFiles::singleForSaving(*options.to)
                                  : carrier::CarrierFiles::besideProgram();
    std::string source = readText(options.file.value_or("-"), codecOf(options), options.raw);
    ConsoleView view(std::move(source), isatty(STDERR_FILENO));
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    if (options.from) {
        // A cover is a BMP, PNG or JPEG picture, not a carrier file: an empty one is no picture
        // of 0 by 0 pixels.
        withPicture(*options.from, [&](const platform::ByteSource& picture) {
            image.replace(platform::decodePicture(picture, displayName(*options.from)));
        });
    }
    runWithProgress(carrier::encodeCommand, view, image, files, options);
    return 0;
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

void printText(ConsoleView& view, const Options& options)
{
    if (!options.raw)
        toTerminalLines(view.output());
    writeOutput(view.output());
}

// The command-line program only reads the carrier, so it loads just the part that holds the text.
int decode(const Options& options)
{
    ConsoleView view({}, isatty(STDERR_FILENO));
    if (!options.file) {
        carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight, carrier::loadTextPart);
        runWithProgress(carrier::decodeCommand, view, image, carrier::CarrierFiles::besideProgram(), options);
        printText(view, options);
        return 0;
    }
    if (!isStream(*options.file)) {
        // The command opens the file itself, once it holds the lock on the file's folder.
        namingThePicture(*options.file, [&] {
            carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight, carrier::loadTextPart);
            runWithProgress(
                carrier::decodeCommand, view, image, carrier::CarrierFiles::single(*options.file), options);
        });
    } else {
        withPicture(*options.file, [&](const platform::ByteSource& picture) {
            // The picture is read already; the command's load takes its text part from it.
            carrier::CarrierImage image(
                carrier::freshWidth, carrier::freshHeight, [&](const std::string&, platform::Links) {
                    return carrier::readTextPart(picture, displayName(*options.file));
                });
            runWithProgress(carrier::decodeCommand, view, image,
                carrier::CarrierFiles::fromStream(displayName(*options.file)), options);
        });
    }
    printText(view, options);
    return 0;
}

// The file's own headers, whatever its format, then what it holds as a carrier. Only the headers
// and the length pixel are read.
int info(const Options& options)
{
    const carrier::CarrierFiles files = options.file ? carrier::CarrierFiles::single(*options.file)
                                                     : carrier::CarrierFiles::besideProgram();
    files.requireKnown();
    // The carrier file beside the program is looked at between two commands, not between the
    // renames of one.
    std::optional<platform::FolderLock> lock;
    if (!options.file)
        lock.emplace(platform::folderOf(files.workingName));
    const std::string path = files.currentName();
    std::string text = "File: " + path + "\n";
    auto describe = [&](const platform::ByteSource& picture) {
        // A JPEG picture is a cover, never a carrier: it holds no text.
        const bool isCover = platform::pictureFormatOf(picture) == platform::PictureFormat::jpeg;
        const platform::PictureFacts facts = platform::describePicture(picture, displayName(path));
        const std::int32_t length = isCover ? -1 : carrier::readStoredLength(picture, displayName(path));
        text += "Format: " + facts.format + "\n";
        text += "Width: " + std::to_string(facts.width) + "\n";
        text += "Height: " + std::to_string(facts.height) + "\n";
        text += "Bits per pixel: " + std::to_string(facts.bitsPerPixel) + "\n";
        text += "Compression: " + facts.compression + "\n";
        for (const auto& [name, value] : facts.details)
            text += name + ": " + value + "\n";
        text += "File size: " + std::to_string(facts.fileSize) + " bytes\n";
        text += "Capacity: " + std::to_string(carrier::capacity(facts.width, facts.height)) + " characters\n";
        text += "Stored length: " + (length < 0 ? std::string("none") : std::to_string(length)) + "\n";
    };
    if (options.file)
        withPicture(path, describe);
    else
        describe(platform::FileSource(path, files.links));
    writeOutput(platform::printableMessage(text));
    return 0;
}

}

int main(int argc, char** argv)
{
    try {
        const std::optional<Options> options = parse(argc, argv);
        if (!options)
            return 0;
        if (options->command == "encode")
            return encode(*options);
        if (options->command == "decode")
            return decode(*options);
        return info(*options);
    } catch (const UsageError& error) {
        const std::string help = error.helpCommand.empty() ? "talvika-cli --help"
                                                           : "talvika-cli " + error.helpCommand + " --help";
        std::fprintf(stderr, "talvika-cli: %s\nTry '%s' for more information.\n",
            platform::printableMessage(error.message).c_str(), help.c_str());
        return 2;
    } catch (...) {
        std::fprintf(stderr, "%s\n", platform::boxText(platform::failureMessage()).c_str());
        return 1;
    }
}
