#include "Commands.h"

#include "CarrierLayout.h"
#include "CarrierMessages.h"
#include "FreshCarrierRows.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "files/CarrierLocation.h"
#include "files/DiskInterface.h"
#include "files/FileKinds.h"
#include "files/FolderLock.h"
#include "files/Paths.h"
#include "files/Renames.h"
#include "picture/BmpWriter.h"
#include "picture/PngWriter.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace carrier {

namespace {

    void refuseOversizedText(std::size_t length)
    {
        if (std::int64_t(length) > maxTextLength)
            throw base::Error(messages::textTooLong(std::to_string(length), maxTextLength));
    }

    void refuseOversizedCarrier(std::int64_t width, std::int64_t height)
    {
        if (picture::exceedsPixelCap(std::uint64_t(width), std::uint64_t(height)))
            throw base::Error(messages::carrierTooLarge(width, height, picture::maxPixels));
    }

    // A rename is done when its folder is flushed to disk: only then does a power cut leave the
    // carrier under one of its two names. The rename itself reports nothing.
    void moveToRestingName(const CarrierFiles& files)
    {
        if (!files.restingName.empty() && files::renameNoReplace(files.workingName, files.restingName))
            files::syncFolderOf(files.restingName);
    }

    // The lock of the folder of the carrier files, waited for with the view told between waits.
    void lockFolder(std::optional<files::FolderLock>& lock, CommandView& view, const CarrierFiles& files)
    {
        lock.emplace(
            files::folderOf(files.workingName), files::FolderLock::patience,
            [&view] { view.beforeQuietStep(0); },
            [&view](const std::string& notice) { view.tellWaiting(notice); });
    }

    // About the size of the file a carrier is saved as: three bytes a pixel, as most are.
    std::uint64_t savedSize(std::int64_t width, std::int64_t height)
    {
        return std::uint64_t(width) * std::uint64_t(height) * 3;
    }

    // The size of the file to load, for the view only: a file that cannot be looked at now is
    // reported by the load itself.
    std::uint64_t sizeOfFile(const std::string& path)
    {
        struct stat status { };
        if (files::disk().statAt(AT_FDCWD, path.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode))
            return 0;
        return std::uint64_t(status.st_size);
    }

}

void encodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files, const TextCodec& codec)
{
    const std::string bytes = codec.takeBytes(view.takeSourceText());
    refuseOversizedText(bytes.size());
    const auto length = std::int32_t(bytes.size());
    const picture::Bitmap* present = image.carrier();
    const std::int64_t width
        = std::max<std::int64_t>(present ? present->width() : image.freshWidth(), widthFor(length));
    const std::int64_t height
        = std::max<std::int64_t>(present ? present->height() : image.freshHeight(), dataRow + 1);
    refuseOversizedCarrier(width, height);

    view.setProgressRange(length);
    view.setProgressPosition(0);

    // A PNG carrier without a cover is made a piece at a time as it is written, so that its
    // pixels, 816 MiB for the longest text, are never held.
    const bool madeAsWritten = files.format == CarrierFormat::png && !present;
    picture::Bitmap* carrier = nullptr;
    if (madeAsWritten) {
        view.showLength(length);
        for (std::int32_t k = 1; k <= length; ++k) {
            view.setProgressPosition(k);
            view.repaint();
        }
    } else {
        carrier = &image.forWriting();
        carrier->enlarge(int(width), int(height));
        putLength(*carrier, length);
        view.showLength(length);
        WritableCharacterPixels pixels(*carrier, length);
        for (std::int32_t k = 1; k <= length; ++k) {
            pixels.put(k, std::uint8_t(bytes[std::size_t(k - 1)]));
            view.setProgressPosition(k);
            view.repaint();
        }
    }

    files.requireKnown();
    if (files.makesFolder)
        files::makePrivateFolders(files::folderOf(files.workingName));
    // Held from the save to the last rename, so that a command of another program on the same
    // carrier file runs before or after this one, never between its steps.
    std::optional<files::FolderLock> lock;
    lockFolder(lock, view, files);
    view.beforeQuietStep(savedSize(width, height));
    // A new working file takes the mode, owner and group of the resting one, so that a carrier
    // the user made private stays private.
    const std::string note = madeAsWritten
        ? picture::savePngFile(
            FreshCarrierRows(int(width), int(height), bytes), files.workingName, files.restingName)
        : files.format == CarrierFormat::png
        ? picture::savePngFile(*carrier, files.workingName, files.restingName)
        : picture::saveBmpFile(*carrier, files.workingName, files.restingName);
    if (!note.empty())
        view.tellNote(note);
    moveToRestingName(files);
}

void decodeCommand(CommandView& view, CarrierImage& image, const CarrierFiles& files, const TextCodec& codec)
{
    view.clearOutput();
    files.requireKnown();
    std::optional<files::FolderLock> lock;
    if (!files.isStream)
        lockFolder(lock, view, files);
    // Something else than a file under the resting name stays where it is, so that the next
    // encode can still save; a rename would move it to the working name.
    if (!files.restingName.empty() && !files::nameExists(files.workingName)) {
        const std::string cause = files::whyNotRegular(files.restingName);
        if (!cause.empty())
            throw base::Error(base::messages::cannotOpenFile(files.restingName, cause));
    }
    // In a folder that may not be written the file cannot take the working name; the current
    // carrier is read where it is, and keeps its name.
    std::string source = files.workingName;
    if (!files.restingName.empty() && !files::renameNoReplace(files.restingName, files.workingName)
        && files::meansNotWritable(errno))
        source = files.currentName();
    const bool inPlace = source != files.workingName;
    view.beforeQuietStep(sizeOfFile(source));
    const std::unique_ptr<TextCharacters> text = image.loadText(source, files.links);

    const std::int32_t length = text->length();
    if (length < 0)
        throw base::Error(base::messages::progressOutOfRange);
    // A file cut short shows the characters it holds; the rest of its row would read as black.
    const auto count = std::int32_t(std::min<std::int64_t>(length, text->charactersHeld()));
    view.setProgressRange(count);
    view.setProgressPosition(0);
    view.showLength(length);

    // The characters are read and shown a window at a time, so that a long text costs a window
    // of memory here and a call of the view a window.
    const CharacterTexts texts(codec);
    std::array<std::uint8_t, 4096> window;
    for (std::int32_t first = 1; first <= count; first += std::int32_t(window.size())) {
        const auto n = std::size_t(std::min<std::int64_t>(window.size(), std::int64_t(count) - first + 1));
        text->read(first, std::span(window.data(), n));
        view.showCharacters(first, std::span<const std::uint8_t>(window.data(), n), texts);
    }
    text->finish();

    if (!inPlace)
        moveToRestingName(files);
}

}
