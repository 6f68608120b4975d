#include "FileMessages.h"

#include "base/Error.h"

namespace platform::messages {

std::string programFolderUnknown(int errorNumber)
{
    return "Cannot find the folder of the running program. " + systemCause(errorNumber);
}

std::string folderBusy(const std::string& folder, int seconds)
{
    return "The carrier file in \"" + folder + "\" is in use: another command has held it for "
        + std::to_string(seconds) + " seconds";
}

}
