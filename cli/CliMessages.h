#pragma once

#include <cstdint>
#include <string>

// The command-line program's own texts: its usage mistakes, which talvika-cli shows after its
// name, and what goes wrong with its standard streams.
namespace cli::messages {

// Each usage mistake starts in lower case, as the usage messages of other Unix tools do.
std::string optionNeedsValue(const std::string& option);
std::string optionGivenTwice(const std::string& option);
std::string optionTakesNoValue(const std::string& option);
std::string unknownOption(const std::string& word);
std::string unknownCommand(const std::string& word);
std::string unexpectedArgument(const std::string& word);
inline constexpr const char* noCommand = "no command given";
inline constexpr const char* toStandardOutput
    = "--to cannot write to standard output; to name a file \"-\", write --to ./-";
inline constexpr const char* standardInputTwice
    = "standard input cannot hold both the picture and the text; name the TEXTFILE";

std::string cannotWriteStandardOutput(int errorNumber);
/// A message that does not name the picture it is about, prefixed with that picture's name.
std::string aboutPicture(const std::string& shownName, const std::string& message);
std::string pictureStreamTooLong(std::uint64_t longest, std::uint64_t mostPixels);

}
