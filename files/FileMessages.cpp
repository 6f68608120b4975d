/*
 * Builds the sentences that the file layer throws as errors or prints as notices. Where a system
 * error is the cause, its number comes in as an argument, so the caller must take errno before
 * another call changes it.
 */
#include "FileMessages.h"

#include "base/Error.h"

namespace platform::messages {

// programFolder passes ENAMETOOLONG when the link was read but came back empty or filled the
// buffer, as errno is not set then.
std::string programFolderUnknown(int errorNumber)
{
    return "Cannot find the folder of the running program. " + systemCause(errorNumber);
}

std::string folderBusy(const std::string& folder, int seconds)
{
    return "The carrier file in " + quotedName(folder) + " is in use: another command has held it for "
        + std::to_string(seconds) + " seconds";
}

std::string waitingForFolder(const std::string& folder)
{
    return "Waiting for another command on " + quotedName(folder) + " to finish…";
}

std::string savedButNotFlushed(const std::string& path, int errorNumber)
{
    return "The file " + quotedName(path)
        + " is saved, but its folder could not be flushed to disk, so a power cut "
          "may still undo the save. "
        + systemCause(errorNumber);
}

std::string renamedButNotFlushed(const std::string& path, int errorNumber)
{
    return "The file " + quotedName(path)
        + " has its new name, but its folder could not be flushed to disk, so a "
          "power cut may still undo the rename. "
        + systemCause(errorNumber);
}

std::string namesNotPutBack(
    const std::string& path, const std::string& cause, const std::string& temporaryPath, int errorNumber)
{
    // The cause tells why the save was refused after the first exchange of names, and errorNumber
    // why the second, which should undo it, failed.
    return messages::cannotCreateFile(path, cause) + ". The names could not be put back ("
        + systemCause(errorNumber) + "): the new file is " + quotedName(path)
        + ", and what stood there is now " + quotedName(temporaryPath);
}

std::string oldFileLeft(const std::string& path, const std::string& temporaryPath, int errorNumber)
{
    // placeUnderName reports this as a notice and does not throw it, because the new file already
    // has its name.
    return "The file " + quotedName(path)
        + " is saved, but the file it replaced could not be removed and stays as " + quotedName(temporaryPath)
        + ". " + systemCause(errorNumber);
}

}
