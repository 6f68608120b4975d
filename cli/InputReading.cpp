#include "InputReading.h"

#include "CliMessages.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/CarrierMessages.h"
#include "files/DiskInterface.h"
#include "picture/BmpReader.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace cli {

namespace {

    constexpr const char* standardInput = "standard input";
    constexpr std::size_t byteOrderMarkSize = 3;

    // The longest BMP file the reader can make use of: 2^29 pixels of 4 bytes, after headers, masks
    // and a colour table.
    constexpr std::uint64_t longestPicture = picture::maxPixels * 4 + (std::uint64_t(1) << 20);

    // The file named on the command line, or standard input for "-": a regular file, or a pipe or a
    // character device read as a stream.
    files::InputFile openInput(const std::string& name)
    {
        return name == "-" ? files::InputFile::standardInput(standardInput)
                           : files::InputFile(name, files::Links::follow, files::Kinds::streamsToo);
    }

}

std::string toCarrierLines(std::string_view text)
{
    const std::size_t start = text.compare(0, byteOrderMarkSize, "\xEF\xBB\xBF") == 0 ? byteOrderMarkSize : 0;
    return carrier::toCarrierLineBreaks(text.substr(start));
}

std::string displayName(const std::string& name) { return name == "-" ? standardInput : name; }

std::string shownPictureName(const std::string& name)
{
    return name == "-" ? std::string(standardInput) : base::quotedName(name);
}

bool isStream(const std::string& name)
{
    struct stat status { };
    return name == "-"
        || (files::disk().statAt(AT_FDCWD, name.c_str(), &status, 0) == 0
            && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)));
}

std::string readText(const std::string& file, const carrier::TextCodec& codec, bool raw)
{
    // Every stored byte comes from at most the codec's longest character; a line feed (one byte,
    // two stored) and CR LF (two, two) come to less, and only the byte order mark stores nothing.
    const std::uint64_t longest
        = std::uint64_t(carrier::maxTextLength) * codec.longestCharacter() + (raw ? 0 : byteOrderMarkSize);
    const files::InputFile input = openInput(file);
    if (!input.isStream()) {
        if (input.size() > longest)
            throw base::Error(
                carrier::messages::textTooLong(std::to_string(input.size()), carrier::maxTextLength));
        // A file's bytes go straight into the text, so that the longest text is not held twice
        // while it is copied out of a buffer. It is read as long as it was when it was opened.
        std::string text(std::size_t(input.size()), '\0');
        text.resize(input.readAt(0, text.data(), text.size()));
        if (raw)
            return text;
        return toCarrierLines(text);
    }
    const files::StreamBytes text = input.readAtMost(longest);
    if (text.size() > longest)
        throw base::Error(
            carrier::messages::textTooLong("more than " + std::to_string(longest), carrier::maxTextLength));
    return raw ? std::string(text.text()) : toCarrierLines(text.text());
}

void namingThePicture(const std::string& name, const std::function<void()>& action)
{
    try {
        action();
    } catch (const base::Error& error) {
        const std::string message = error.what();
        if (message.find(base::quotedName(displayName(name))) != std::string::npos)
            throw;
        throw base::Error(cli::messages::aboutPicture(shownPictureName(name), message));
    }
}

void withPicture(const std::string& name, const std::function<void(const picture::ByteSource&)>& use)
{
    namingThePicture(name, [&] {
        files::InputFile input = openInput(name);
        if (!input.isStream()) {
            use(picture::FileSource(std::move(input)));
            return;
        }
        // A BMP file's headers tell where its pixels end; what follows them is not read.
        const files::StreamBytes bytes = input.readAtMost(longestPicture, 0, picture::bmpDataEnd);
        if (bytes.size() > longestPicture)
            throw base::Error(cli::messages::pictureStreamTooLong(longestPicture, picture::maxPixels));
        use(picture::MemorySource(bytes.bytes()));
    });
}

}
