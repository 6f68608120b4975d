/*
 * Composes the texts of failure messages, turning errno values into words through systemCause. The
 * file message overloads that take an errno value pass its description to those that take a ready
 * cause, so both share one wording. boxText is a separate step that finishes a message for
 * display.
 */
#include "Error.h"

#include <cstring>

namespace platform {

std::string systemCause(int errorNumber)
{
    // The result is copied into the returned string before this buffer goes away.
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

std::string boxText(const std::string& message)
{
    // The casts matter for UTF-8: where char is signed, a last byte such as 0xA9 would be
    // negative, sort before "." and get no full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

namespace messages {
    std::string cannotCreateFile(const std::string& path, int errorNumber)
    {
        return cannotCreateFile(path, systemCause(errorNumber));
    }

    std::string cannotCreateFile(const std::string& path, const std::string& cause)
    {
        return "Cannot create file \"" + path + "\". " + cause;
    }

    std::string cannotOpenFile(const std::string& path, int errorNumber)
    {
        return cannotOpenFile(path, systemCause(errorNumber));
    }

    std::string cannotOpenFile(const std::string& path, const std::string& cause)
    {
        return "Cannot open file \"" + path + "\". " + cause;
    }

    std::string programFolderUnknown(int errorNumber)
    {
        return "Cannot find the folder of the running program. " + systemCause(errorNumber);
    }

    std::string folderBusy(const std::string& folder, int seconds)
    {
        return "The carrier file in \"" + folder + "\" is in use: another command has held it for "
            + std::to_string(seconds) + " seconds";
    }

    std::string systemError(int errorNumber)
    {
        return "System Error.  Code: " + std::to_string(errorNumber) + ".\n" + systemCause(errorNumber);
    }

    std::string unreadablePicture(
        const std::string& format, const std::string& name, const std::string& cause)
    {
        // The space goes with the format, so an empty format leaves no double space.
        return "Cannot read the " + (format.empty() ? std::string() : format + " ") + "picture \"" + name
            + "\": " + cause;
    }
}

}
