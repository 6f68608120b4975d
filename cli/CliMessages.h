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
/// A message of several lines, as the system's own reports are, joined into one line.
std::string onOneLine(const std::string& message);
/// A message that does not name the picture it is about, prefixed with that picture's name.
std::string aboutPicture(const std::string& shownName, const std::string& message);
std::string pictureStreamTooLong(std::uint64_t longest, std::uint64_t mostPixels);

/// A decode that printed only part of the stored text: the file ends inside the text's row.
std::string textCutShort(const std::string& shownName, std::int64_t held, std::int64_t stored);
/// A decode that printed only part of the stored text: the row has fewer pixels than the length.
std::string textBeyondRow(const std::string& shownName, std::int64_t held, std::int64_t stored);
/// A file that ends before its length pixel holds a text of unknown length.
std::string lengthCutOff(const std::string& shownName);
/// What info says under "Cut" of such a file, whose stored length it shows as unknown.
std::string cutBeforeLengthPixel(std::uint64_t fileSize);
/// What info says of a file that ends inside its text.
std::string charactersCutOff(std::int64_t held, std::uint64_t fileSize);

}
