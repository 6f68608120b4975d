#include "CarrierFiles.h"

#include "base/Error.h"
#include "files/FileSystem.h"

namespace carrier {

std::string withExtension(const std::string& name, const std::string& extension)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + extension;
}

CarrierFiles CarrierFiles::inFolder(const std::string& folder)
{
    CarrierFiles files;
    files.workingName = folder + "Code.bmp";
    files.restingName = withExtension(files.workingName, ".code");
    files.links = platform::Links::refuse;
    return files;
}

std::string CarrierFiles::currentName() const
{
    requireKnown();
    if (restingName.empty() || platform::nameExists(workingName) || !platform::nameExists(restingName))
        return workingName;
    return restingName;
}

CarrierFiles CarrierFiles::besideProgram()
{
    try {
        return inFolder(platform::programFolder());
    } catch (const platform::Error& error) {
        // The window still opens; each command then fails with this reason.
        CarrierFiles files;
        files.unknownBecause = error.what();
        return files;
    }
}

void CarrierFiles::requireKnown() const
{
    if (!unknownBecause.empty())
        throw platform::Error(unknownBecause);
}

}
