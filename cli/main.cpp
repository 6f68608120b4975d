// talvika-cli: the encode and decode commands for scripts and servers.

#include "CliMessages.h"
#include "CommandLine.h"
#include "ConsoleView.h"
#include "InfoReport.h"
#include "InputReading.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "carrier/TextCharacters.h"
#include "files/FolderLock.h"
#include "files/Paths.h"
#include "picture/ByteSource.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

    void writeOutput(std::string_view text)
    {
        // An empty text may have no bytes at all, which fwrite may not be given.
        if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            || std::fflush(stdout) != 0)
            throw base::Error(cli::messages::cannotWriteStandardOutput(errno));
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
                                      : carrier::CarrierFiles::inCarrierFolder();
        std::string source = readText(options.file.value_or("-"), codecOf(options), options.raw);
        ConsoleView view(std::move(source), isatty(STDERR_FILENO));
        carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
        if (options.from) {
            // A cover is a BMP, PNG or JPEG picture, not a carrier file: an empty one is no picture
            // of 0 by 0 pixels.
            withPicture(*options.from, [&](const picture::ByteSource& picture) {
                image.replace(picture::decodePicture(picture, displayName(*options.from)));
            });
        }
        runWithProgress(carrier::encodeCommand, view, image, files, options);
        return 0;
    }

    // What a decode's text loader found, so that the program can tell when it printed less than
    // the file stores.
    struct LoadedText {
        bool loaded = false;
        std::string shownName;
        std::int32_t length = 0;
        std::int64_t capacity = 0;
        std::int64_t held = 0;
        bool holdsLength = true;
    };

    // Whether a decode may print its text as it reads it, rather than once it has read it all:
    // where nothing but a read error can stop it half-way, and standard output is a file, which
    // takes what it is given at once. A pipe may take its time, while the decode holds the lock
    // of its carrier's folder until its last character is read; and a terminal would show the
    // text among the redrawn progress line.
    bool printsAsRead(const carrier::TextCharacters& text)
    {
        struct stat status { };
        return text.checkedBeforeRead() && ::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    }

    // The loader, noting in facts what it loads, and having the view print the text as it is
    // read where it may. shownName names the loaded file in messages.
    carrier::CarrierImage::TextLoader noting(LoadedText& facts, ConsoleView& view,
        std::function<std::string(const std::string&)> shownName, carrier::CarrierImage::TextLoader load)
    {
        return [&facts, &view, shownName = std::move(shownName), load = std::move(load)](
                   const std::string& path, files::Links links) {
            std::unique_ptr<carrier::TextCharacters> text = load(path, links);
            facts = { true, shownName(path), text->length(), text->capacity(), text->charactersHeld(),
                text->holdsLength() };
            if (printsAsRead(*text))
                view.printOutputTo(STDOUT_FILENO);
            return text;
        };
    }

    // What the decode has not printed yet, once it has read the whole text.
    void printRest(ConsoleView& view)
    {
        view.finishPrinting();
        writeOutput(view.output());
    }

    // Scripts trust the exit status, so a decode that printed less than the file stores fails,
    // once it has printed what the file holds.
    int exitStatusOf(const LoadedText& facts)
    {
        std::string message;
        if (!facts.loaded)
            return 0;
        if (!facts.holdsLength)
            message = messages::lengthCutOff(facts.shownName);
        else if (facts.length > facts.held && facts.held < facts.capacity)
            message = messages::textCutShort(facts.shownName, facts.held, facts.length);
        else if (facts.length > facts.held)
            message = messages::textBeyondRow(facts.shownName, facts.held, facts.length);
        else
            return 0;
        tellFailure(message);
        return 1;
    }

    // The command-line program only reads the carrier, so it loads just the part that holds the text.
    int decode(const Options& options)
    {
        ConsoleView view({}, isatty(STDERR_FILENO),
            options.raw ? ConsoleView::LineBreaks::asStored : ConsoleView::LineBreaks::terminal);
        LoadedText facts;
        if (!options.file) {
            carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight,
                noting(facts, view, base::quotedName, carrier::loadTextCharacters));
            runWithProgress(
                carrier::decodeCommand, view, image, carrier::CarrierFiles::inCarrierFolder(), options);
            printRest(view);
            return exitStatusOf(facts);
        }
        if (!isStream(*options.file)) {
            // The command opens the file itself, once it holds the lock on the file's folder.
            namingThePicture(*options.file, [&] {
                carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight,
                    noting(facts, view, base::quotedName, carrier::loadTextCharacters));
                runWithProgress(carrier::decodeCommand, view, image,
                    carrier::CarrierFiles::single(*options.file), options);
            });
        } else {
            withPicture(*options.file, [&](const picture::ByteSource& picture) {
                // The picture is read already; the command's load takes its text part from it.
                carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight,
                    noting(
                        facts, view, [&](const std::string&) { return shownPictureName(*options.file); },
                        [&](const std::string&, files::Links) {
                            return carrier::readTextCharacters(picture, displayName(*options.file));
                        }));
                runWithProgress(carrier::decodeCommand, view, image,
                    carrier::CarrierFiles::fromStream(displayName(*options.file)), options);
            });
        }
        printRest(view);
        return exitStatusOf(facts);
    }

    // The file's own headers, whatever its format, then what it holds as a carrier. Only the headers
    // and the length pixel are read.
    int info(const Options& options)
    {
        const carrier::CarrierFiles files = options.file ? carrier::CarrierFiles::single(*options.file)
                                                         : carrier::CarrierFiles::inCarrierFolder();
        files.requireKnown();
        // The carrier file beside the program is looked at between two commands, not between the
        // renames of one.
        std::optional<files::FolderLock> lock;
        if (!options.file)
            lock.emplace(files::folderOf(files.workingName), files::FolderLock::patience,
                std::function<void()>(), [](const std::string& notice) {
                    if (isatty(STDERR_FILENO))
                        tellOnStandardError(notice);
                });
        const std::string path = files.currentName();
        InfoReport report;
        report.add("File", path);
        auto describe = [&](const picture::ByteSource& picture) {
            // A JPEG picture is a cover, never a carrier: it holds no text.
            const bool isCover = picture::pictureFormatOf(picture) == picture::PictureFormat::jpeg;
            const picture::PictureFacts facts = picture::describePicture(picture, displayName(path));
            const std::int32_t length = isCover ? -1 : carrier::readStoredLength(picture, displayName(path));
            report.add("Format", facts.format);
            report.add("Width", std::to_string(facts.width));
            report.add("Height", std::to_string(facts.height));
            report.add("Bits per pixel", std::to_string(facts.bitsPerPixel));
            report.add("Compression", facts.compression);
            for (const auto& [name, value] : facts.details)
                report.add(name, value);
            report.add("File size", std::to_string(facts.fileSize) + " bytes");
            report.add(
                "Capacity", std::to_string(carrier::capacity(facts.width, facts.height)) + " characters");
            // A file cut short before its length pixel reads a length of 0, which it does not store.
            const std::int64_t held = isCover ? 0 : carrier::pixelsHeldInDataRow(picture);
            const bool lengthCut = !isCover && length >= 0 && held <= carrier::lengthPixelX;
            if (lengthCut) {
                report.addUnknown("Stored length");
                report.add("Cut", messages::cutBeforeLengthPixel(facts.fileSize));
            } else if (length < 0)
                report.addAbsent("Stored length");
            else
                report.add("Stored length", std::to_string(length));
            const std::int64_t charactersHeld = held - (carrier::lengthPixelX + 1);
            // A picture without a stored length, a JPEG cover among them, has no characters to lose.
            if (!lengthCut && length > 0 && length > charactersHeld
                && charactersHeld < carrier::capacity(facts.width, facts.height))
                report.add("Cut",
                    messages::charactersCutOff(std::max<std::int64_t>(charactersHeld, 0), facts.fileSize));
        };
        if (options.file)
            withPicture(path, describe);
        else
            describe(picture::FileSource(path, files.links));
        writeOutput(options.json ? report.json() : report.text());
        return 0;
    }

}

}

int main(int argc, char** argv)
{
    try {
        const cli::CommandLine commandLine = cli::parseCommandLine(argc, argv);
        if (!commandLine.options) {
            cli::writeOutput(commandLine.answer);
            return 0;
        }
        const cli::Options& options = *commandLine.options;
        if (options.command == "encode")
            return cli::encode(options);
        if (options.command == "decode")
            return cli::decode(options);
        return cli::info(options);
    } catch (const cli::UsageError& error) {
        const std::string help = error.helpCommand.empty() ? "talvika-cli --help"
                                                           : "talvika-cli " + error.helpCommand + " --help";
        std::fprintf(stderr, "talvika-cli: %s\nTry '%s' for more information.\n",
            base::printableMessage(error.message).c_str(), help.c_str());
        return 2;
    } catch (...) {
        // The error box's text, after the program's name on one line, as Unix tools report.
        cli::tellFailure(base::boxText(base::failureMessage()));
        return 1;
    }
}
