#pragma once

#include <cstdint>
#include <string>

// Every text an error of the program carries, in one place. The first group are the texts the
// original platform gives for its own failures, word for word; the second are this program's
// own. Both commands, the window and the command-line program take their texts from here.
namespace platform::messages {

// ---- The platform's texts ----
std::string cannotCreateFile(const std::string& path, int errorNumber);
std::string cannotCreateFile(const std::string& path, const std::string& cause);
std::string cannotOpenFile(const std::string& path, int errorNumber);
std::string cannotOpenFile(const std::string& path, const std::string& cause);
/// "System Error.  Code: N.", a line break and the system's description.
std::string systemError(int errorNumber);
inline constexpr const char* invalidBitmap = "Bitmap image is not valid";
inline constexpr const char* streamReadError = "Stream read error";
/// A progress bar's maximum below zero, as a carrier's negative stored length makes it.
inline constexpr const char* progressOutOfRange = "TProgressBar property out of range";

// ---- The program's own texts ----
std::string programFolderUnknown(int errorNumber);
std::string folderBusy(const std::string& folder, int seconds);
/// "Cannot read the PNG picture "name": cause"; without a format, "Cannot read the picture …".
std::string unreadablePicture(const std::string& format, const std::string& name, const std::string& cause);
/// A message that does not name the picture it is about, prefixed with that picture's name.
std::string aboutPicture(const std::string& shownName, const std::string& message);
std::string cannotWriteStandardOutput(int errorNumber);
/// A command's fault: it asked for more character pixels than its carrier has.
std::string characterPixelsOutside(std::int64_t count, std::int64_t capacity);
inline constexpr const char* unknownFailure = "The command stopped on an unknown error";

/// HOW_LONG is a number of bytes, or "more than N" for a stream that was cut off.
std::string textTooLong(const std::string& howLong, std::int64_t longest);
std::string carrierTooLarge(std::int64_t width, std::int64_t height, std::uint64_t mostPixels);
std::string pictureStreamTooLong(std::uint64_t longest, std::uint64_t mostPixels);
/// Lines and columns are counted from 1.
std::string invalidUtf8(std::size_t line, std::size_t column);
/// SHOWN is the character as a message shows it, such as "\"€\" (U+20AC)" or "U+009B".
std::string unstorableCharacter(
    const std::string& shown, std::size_t line, std::size_t column, const std::string& reason);
inline constexpr const char* zeroByteReason = "a zero byte does not come back as text";
inline constexpr const char* notInWindows1251 = "Windows-1251 has no such character";

// The command line's usage mistakes, which talvika-cli shows after its name. Each starts in
// lower case, as the usage messages of other Unix tools do.
std::string optionNeedsValue(const std::string& option);
std::string optionGivenTwice(const std::string& option);
std::string optionTakesNoValue(const std::string& option);
std::string unknownOption(const std::string& word);
std::string unknownCommand(const std::string& word);
std::string unexpectedArgument(const std::string& word);
inline constexpr const char* noCommand = "no command given";
inline constexpr const char* toStandardOutput
    = "--to cannot write to standard output; to name a file \"-\", write --to ./-";
inline constexpr const char* standardInputTwice
    = "standard input cannot hold both the picture and the text; name the TEXTFILE";

// Why a save or a load leaves alone what stands under a name.
inline constexpr const char* symbolicLinkNotSaved = "It is a symbolic link, which a save does not follow";
inline constexpr const char* symbolicLinkNotFollowed = "It is a symbolic link, which is not followed";
inline constexpr const char* deviceNotRegular = "It is a device, not a regular file";
inline constexpr const char* pipeNotRegular = "It is a named pipe, not a regular file";
inline constexpr const char* socketNotRegular = "It is a socket, not a regular file";
inline constexpr const char* notRegular = "It is not a regular file";

}
