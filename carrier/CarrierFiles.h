#pragma once

#include <string>

namespace carrier {

/// The carrier file's two names. It is written and read under the working name, and rests under
/// the resting name between commands.
struct CarrierFiles {
    std::string workingName;
    std::string restingName;

    /// The names in a folder that ends in "/".
    static CarrierFiles inFolder(const std::string& folder);
    /// The names beside the running program.
    static CarrierFiles besideProgram();
    /// One file that keeps its name: no resting name, so the commands do no renames.
    static CarrierFiles single(const std::string& path) { return { path, {} }; }
};

/// A name with its extension replaced. The extension is the tail from the last "." after the
/// last "/", so dots in folder names do not count.
std::string withExtension(const std::string& name, const std::string& extension);

}
