#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// The one error type of the program. Its message is the text the user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) { }
};

// The system's description of an errno value, as strerror gives it.
std::string systemCause(int errorNumber);

// The text an error box shows for a message: a "." is appended when the last
// character sorts after "." in byte order, so "…directory" becomes "…directory."
// while "…valid." and "…range)" stay as they are.
std::string boxText(const std::string& message);

// The message of any failure, the current exception's by default: an Error's own text, the
// system's report for a failed allocation, what() of any other exception, and a fixed text for
// anything else. The message is made safe for a terminal with printableMessage. The window's
// error box and the command-line program's standard error both show this text.
std::string failureMessage(std::exception_ptr failure = std::current_exception());

// A message with every character that is not printable (see isPrintable) and every byte that is
// not UTF-8 written as an escape (\x1B, \u009B, \u202E), so that a file name cannot steer a
// terminal. Line breaks stay, because the system's error report has one.
std::string printableMessage(const std::string& message);

namespace messages {
    std::string cannotCreateFile(const std::string& path, int errorNumber);
    std::string cannotCreateFile(const std::string& path, const std::string& cause);
    std::string cannotOpenFile(const std::string& path, int errorNumber);
    std::string cannotOpenFile(const std::string& path, const std::string& cause);
    std::string programFolderUnknown(int errorNumber);
    std::string folderBusy(const std::string& folder, int seconds);
    std::string systemError(int errorNumber);
    /// "Cannot read the PNG picture "name": cause"; without a format, "Cannot read the picture …".
    std::string unreadablePicture(
        const std::string& format, const std::string& name, const std::string& cause);
    inline constexpr const char* invalidBitmap = "Bitmap image is not valid";
    inline constexpr const char* streamReadError = "Stream read error";
}

}
