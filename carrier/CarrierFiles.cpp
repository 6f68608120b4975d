/*
 * Settles which names a carrier file goes by and which of them holds the current carrier. The
 * factories fill a CarrierFiles with names and options, and currentName later picks between the
 * two names by what exists on disk. A carrier folder that can't be found is kept in the value as
 * text, which requireKnown throws as an error, so that check has to come before the names are
 * used.
 */
#include "CarrierFiles.h"

#include "CarrierMessages.h"
#include "base/Error.h"
#include "files/CarrierLocation.h"
#include "files/FileKinds.h"
#include "files/InputFile.h"

namespace carrier {

namespace {

    // Where the name's extension starts, at its ".", or npos where it has none.
    std::size_t extensionStart(const std::string& name)
    {
        const auto slash = name.rfind('/');
        // A dot before the last slash belongs to a folder: in "a.b/Code" the dot is at 1 and the
        // slash at 3, so the result is npos.
        const auto dot = name.rfind('.');
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        return hasExtension ? dot : std::string::npos;
    }

    // The extension in ASCII lower case, with its ".": ".PNG" is ".png".
    std::string lowerCaseExtension(const std::string& name)
    {
        const std::size_t start = extensionStart(name);
        std::string extension = start == std::string::npos ? std::string() : name.substr(start);
        // Only A to Z change, whatever the locale, so the bytes of a UTF-8 name stay intact.
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return extension;
    }

}

std::string withExtension(const std::string& name, const std::string& extension)
{
    const std::size_t start = extensionStart(name);
    // A name without an extension gains one: "Code" with ".code" gives "Code.code".
    return (start == std::string::npos ? name : name.substr(0, start)) + extension;
}

CarrierFiles CarrierFiles::singleForSaving(const std::string& path)
{
    const std::string extension = lowerCaseExtension(path);
    if (extension == ".jpg" || extension == ".jpeg")
        throw base::Error(messages::lossyCarrierName(path));
    CarrierFiles files = single(path);
    if (extension == ".png")
        files.format = CarrierFormat::png;
    return files;
}

CarrierFiles CarrierFiles::inFolder(const std::string& folder)
{
    CarrierFiles files;
    // Plain joining: "data" without its final "/" would give "dataCode.bmp".
    files.workingName = folder + "Code.bmp";
    files.restingName = withExtension(files.workingName, ".code");
    files.links = files::Links::refuse;
    return files;
}

std::string CarrierFiles::currentName() const
{
    requireKnown();
    // An empty resting name, as single and fromStream leave it, settles the answer before the disk
    // is asked.
    if (restingName.empty() || files::nameExists(workingName) || !files::nameExists(restingName))
        return workingName;
    return restingName;
}

CarrierFiles CarrierFiles::inCarrierFolder() { return inCarrierFolder(files::builtCarrierLocation()); }

CarrierFiles CarrierFiles::inCarrierFolder(files::CarrierLocation location)
{
    try {
        CarrierFiles carrierFiles = inFolder(files::carrierFolder(location));
        carrierFiles.makesFolder = location == files::CarrierLocation::user;
        return carrierFiles;
    } catch (const base::Error& error) {
        // The window still opens; each command then fails with this reason.
        CarrierFiles files;
        // Both names stay empty here, so this text alone marks the value as unusable.
        files.unknownBecause = error.what();
        return files;
    }
}

void CarrierFiles::requireKnown() const
{
    if (!unknownBecause.empty())
        throw base::Error(unknownBecause);
}

}
