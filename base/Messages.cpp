/*
 * Builds the texts of file and system failures; the file overloads that take an errno value get
 * its description from systemCause and pass it to those that take a ready cause.
 */
#include "Messages.h"

#include "Error.h"

namespace base::messages {

std::string cannotCreateFile(const std::string& path, int errorNumber)
{
    return cannotCreateFile(path, systemCause(errorNumber));
}

std::string cannotCreateFile(const std::string& path, const std::string& cause)
{
    return "Cannot create file " + quotedName(path) + ". " + cause;
}

std::string cannotOpenFile(const std::string& path, int errorNumber)
{
    return cannotOpenFile(path, systemCause(errorNumber));
}

std::string cannotOpenFile(const std::string& path, const std::string& cause)
{
    return "Cannot open file " + quotedName(path) + ". " + cause;
}

std::string systemError(int errorNumber)
{
    // ENOMEM, 12 on Linux, gives "Code: 12." on the first line.
    return "System Error.  Code: " + std::to_string(errorNumber) + ".\n" + systemCause(errorNumber);
}

}
