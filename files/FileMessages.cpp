/*
 * Builds the file layer's sentences from quoted names and, where a call failed, the system's cause
 * for its error number. The functions keep no state and only return text; throwing or showing it
 * is left to the caller. Error numbers come in as arguments, so a caller must take errno before
 * another call changes it.
 */
#include "FileMessages.h"

#include "base/Error.h"
#include "base/Messages.h"

namespace files::messages {

std::string programFolderUnknown(int errorNumber)
{
    return "Cannot find the folder of the running program. " + base::systemCause(errorNumber);
}

std::string cannotCreateFolder(const std::string& folder, int errorNumber)
{
    return "Cannot create folder " + base::quotedName(folder) + ". " + base::systemCause(errorNumber);
}

std::string folderBusy(const std::string& folder, int seconds)
{
    return "The carrier file in " + base::quotedName(folder) + " is in use: another command has held it for "
        + std::to_string(seconds) + " seconds";
}

std::string waitingForFolder(const std::string& folder)
{
    return "Waiting for another command on " + base::quotedName(folder) + " to finish…";
}

std::string cannotLockFolder(const std::string& folder, int errorNumber)
{
    return "Cannot lock the folder " + base::quotedName(folder)
        + " for its carrier file, so the command cannot take turns with others. "
        + base::systemCause(errorNumber);
}

std::string attributesNotRead(const std::string& path, const std::string& of, int errorNumber)
{
    // cannotCreateFile supplies the opening, so only the cause is built here. A save that replaces
    // a file gives the same name as path and as of.
    return base::messages::cannotCreateFile(path,
        "The permissions of " + base::quotedName(of)
            + ", which it would take, could not be read: " + base::systemCause(errorNumber));
}

std::string savedButNotFlushed(const std::string& path, int errorNumber)
{
    // The save has already taken effect by now, so the text must not say that the file could not
    // be created.
    return "The file " + base::quotedName(path)
        + " is saved, but its folder could not be flushed to disk, so a power cut "
          "may still undo the save. "
        + base::systemCause(errorNumber);
}

std::string renamedButNotFlushed(const std::string& path, int errorNumber)
{
    return "The file " + base::quotedName(path)
        + " has its new name, but its folder could not be flushed to disk, so a "
          "power cut may still undo the rename. "
        + base::systemCause(errorNumber);
}

std::string namesNotPutBack(
    const std::string& path, const std::string& cause, const std::string& temporaryPath, int errorNumber)
{
    // Two causes are told: cause is why the save was refused, errorNumber why the second exchange
    // of names failed. The first text ends without a full stop, so one is added.
    return base::messages::cannotCreateFile(path, cause) + ". The names could not be put back ("
        + base::systemCause(errorNumber) + "): the new file is " + base::quotedName(path)
        + ", and what stood there is now " + base::quotedName(temporaryPath);
}

std::string oldFileLeft(const std::string& path, const std::string& temporaryPath, int errorNumber)
{
    return "The file " + base::quotedName(path)
        + " is saved, but the file it replaced could not be removed and stays as "
        + base::quotedName(temporaryPath) + ". " + base::systemCause(errorNumber);
}

std::string secondNameLeft(const std::string& path, const std::string& temporaryPath, int errorNumber)
{
    // Both names lead to one file here, so unlike in oldFileLeft no old text remains under the
    // temporary one.
    return "The file " + base::quotedName(path) + " is saved, but it is also under the name "
        + base::quotedName(temporaryPath) + ", which could not be removed and which the next save removes. "
        + base::systemCause(errorNumber);
}

}
