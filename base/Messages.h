#pragma once

#include <string>

// The texts that the original platform gives for its own failures, word for word. The window's
// error box must show them exactly, so both layers of the platform, the commands and both views
// take them from here. Each layer above keeps its own texts in a messages file of its own.
namespace base::messages {

std::string cannotCreateFile(const std::string& path, int errorNumber);
std::string cannotCreateFile(const std::string& path, const std::string& cause);
std::string cannotOpenFile(const std::string& path, int errorNumber);
std::string cannotOpenFile(const std::string& path, const std::string& cause);
/// "System Error.  Code: N.", a line break and the system's description.
std::string systemError(int errorNumber);
inline constexpr const char* invalidBitmap = "Bitmap image is not valid";
inline constexpr const char* streamReadError = "Stream read error";
/// A progress bar's maximum below zero, as a carrier's negative stored length makes it.
inline constexpr const char* progressOutOfRange = "TProgressBar property out of range";

/// What a failure that carries no text of its own is reported with.
inline constexpr const char* unknownFailure = "The command stopped on an unknown error";

}
