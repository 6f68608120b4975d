#include "CarrierFiles.h"

#include "platform/FileSystem.h"

#include <filesystem>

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
    return files;
}

std::string CarrierFiles::currentName() const
{
    std::error_code error;
    if (restingName.empty() || std::filesystem::exists(workingName, error)
        || !std::filesystem::exists(restingName, error))
        return workingName;
    return restingName;
}

CarrierFiles CarrierFiles::besideProgram() { return inFolder(platform::programFolder()); }

}
