#pragma once

#include "files/CarrierLocation.h"
#include "files/InputFile.h"

#include <string>

namespace carrier {

/// The format a carrier file is saved in. Both are lossless, so the text comes back exactly.
enum class CarrierFormat { bmp, png };

/// The carrier file's two names. It is written and read under the working name, and rests under
/// the resting name between commands.
struct CarrierFiles {
    std::string workingName;
    std::string restingName;
    /// Why the names could not be found, when they could not; the commands fail with it.
    std::string unknownBecause;
    /// The carrier's own names in a folder are never followed when they are links; a file that
    /// the user named is.
    files::Links links = files::Links::follow;
    /// A picture read once from a pipe or standard input: no folder to take turns in, no renames.
    bool isStream = false;
    /// How encode saves the carrier. The carrier files of the program's own folder are always
    /// BMP files.
    CarrierFormat format = CarrierFormat::bmp;
    /// Whether encode makes the folder first when it is missing: the user's data folder.
    bool makesFolder = false;

    /// The file that holds the current carrier, the one decode reads: the working name when a
    /// file has it, because a rename never replaces, so a Code.bmp beside a Code.code is the newer
    /// of the two; otherwise the resting name when a file has that; the working name when neither
    /// exists, so that an error names the file the commands work on.
    std::string currentName() const;

    /// The names in a folder that ends in "/".
    static CarrierFiles inFolder(const std::string& folder);
    /// The names in the carrier folder of this build: beside the running program, or in the
    /// user's data folder.
    static CarrierFiles inCarrierFolder();
    /// The names in the carrier folder of the given location, whichever this build keeps.
    static CarrierFiles inCarrierFolder(files::CarrierLocation location);
    /// One file that keeps its name: no resting name, so the commands do no renames.
    static CarrierFiles single(const std::string& path)
    {
        return { path, {}, {}, files::Links::follow, false, CarrierFormat::bmp };
    }
    /// A picture that is read once from a stream, named as name in messages.
    static CarrierFiles fromStream(const std::string& name)
    {
        return { name, {}, {}, files::Links::follow, true, CarrierFormat::bmp };
    }
    /// One file that keeps its name, to be saved in the format its extension names: ".png" in
    /// any case gives a PNG file, any other name a BMP file. A ".jpg" or ".jpeg" name is refused,
    /// because JPEG's compression changes the colours that hold the text.
    static CarrierFiles singleForSaving(const std::string& path);

    /// Fails with the reason when the names are unknown.
    void requireKnown() const;
};

/// A name with its extension replaced. The extension is the tail from the last "." after the
/// last "/", so dots in folder names do not count.
std::string withExtension(const std::string& name, const std::string& extension);

}
