#pragma once

#include <optional>
#include <string>

// The command line's words, parsed. CLI11 is a large header-only library, so only
// CommandLine.cpp includes it, and a change to the commands recompiles main.cpp alone.

namespace cli {

/// Wrong usage: the message names what was not understood, and the hint names the help to read.
struct UsageError {
    std::string message;
    std::string helpCommand;
};

/// A command to run, with its options.
struct Options {
    std::string command;
    bool raw = false;
    /// info prints its facts as one JSON object.
    bool json = false;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> file;
};

/// What the command line asks for: a command to run, or a text to print on standard output and
/// end with success (the help or the version).
struct CommandLine {
    std::optional<Options> options;
    std::string answer;
};

/// Parses the command line; wrong usage throws UsageError.
CommandLine parseCommandLine(int argc, char** argv);

}
