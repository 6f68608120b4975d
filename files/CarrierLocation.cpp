/*
 * Works out the folder of the carrier files from the build's setting and two environment values,
 * and makes private folders as a separate step. The shorter carrierFolder() overloads end in the
 * one that takes the environment values as arguments, so its choice can be followed without
 * touching the process environment. None of them creates the folder they name.
 */
#include "CarrierLocation.h"

#include "DiskInterface.h"
#include "FileMessages.h"
#include "ProgramFolder.h"
#include "base/Error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace files {

namespace {

    // An absolute path without its trailing slashes, or nothing when the value is unset, empty or
    // relative; the root itself keeps its slash.
    std::string absoluteFolder(const char* value)
    {
        // An empty value fails here too, since its first character is the terminating null.
        if (!value || value[0] != '/')
            return {};
        std::string_view folder(value);
        // "/data//" becomes "/data", and "///" becomes "/".
        while (folder.size() > 1 && folder.back() == '/')
            folder.remove_suffix(1);
        return std::string(folder);
    }

    // folder must not be empty, as back() needs a character. "/data" and "talvika/" give
    // "/data/talvika/", while "/" gives "/talvika/".
    std::string joined(const std::string& folder, std::string_view name)
    {
        return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
    }

}

CarrierLocation builtCarrierLocation()
{
#ifdef TALVIKA_CARRIER_LOCATION_USER
    return CarrierLocation::user;
#else
    return CarrierLocation::program;
#endif
}

std::string carrierFolder(CarrierLocation location, const char* dataHome, const char* home)
{
    if (location == CarrierLocation::program)
        return programFolder();
    std::string dataFolder = absoluteFolder(dataHome);
    if (dataFolder.empty()) {
        const std::string homeFolder = absoluteFolder(home);
        if (homeFolder.empty())
            throw base::Error(messages::noDataFolder);
        dataFolder = joined(homeFolder, ".local/share");
    }
    return joined(dataFolder, "talvika/");
}

std::string carrierFolder(CarrierLocation location)
{
    return carrierFolder(location, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string carrierFolder() { return carrierFolder(builtCarrierLocation()); }

void makePrivateFolders(const std::string& folder)
{
    struct stat status { };
    if (disk().statAt(AT_FDCWD, folder.c_str(), &status, 0) == 0)
        return;
    // Each folder on the way is made in turn, from the top; one that exists already is passed.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST also covers a folder that another process made in the meantime.
        if (disk().makeFolderAt(AT_FDCWD, part.c_str(), 0700) != 0 && errno != EEXIST)
            throw base::Error(messages::cannotCreateFolder(part, errno));
    }
    // Without a trailing slash the loop stops short of the last folder, which is made here.
    if (folder.back() != '/' && disk().makeFolderAt(AT_FDCWD, folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw base::Error(messages::cannotCreateFolder(folder, errno));
}

}
