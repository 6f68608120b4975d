#include "CommandLine.h"

#include "CliMessages.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace cli {

namespace {

    constexpr const char* description = "Hides a text in the pixels of a BMP picture and reads it back.";

    // The end of the help, in lines of at most 80 columns.
    constexpr const char* helpFooter
        = R"(Texts are UTF-8 on the terminal and Windows-1251 in the picture; line breaks
are stored as CR LF and come back as LF. A character that Windows-1251 cannot
hold, and a zero byte, is refused with its line and column. With --raw, bytes go
in and out unchanged. A FILE, PICTURE or TEXTFILE of "-" is standard input.
Run "talvika-cli COMMAND --help" for the options of a command.

Exit status:
  0  success
  1  the command failed; the message is on standard error
  2  wrong usage

Examples:
  $ echo 'Hello, world' | talvika-cli encode
  $ talvika-cli decode
  $ talvika-cli encode --from cover.bmp --to secret.bmp letter.txt
  $ talvika-cli decode secret.bmp > letter-again.txt
  $ talvika-cli info secret.bmp)";

    // The help's column of descriptions, where CLI11 also continues a description of two lines.
    constexpr std::size_t descriptionColumn = 22;

    // The version in the GNU form: the name and version, the copyright line, and the licence.
    constexpr const char* versionText
        = "talvika-cli (Тальвика текста) " TALVIKA_VERSION "\n" TALVIKA_COPYRIGHT "\n"
          "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n";

    // The options that take a value.
    bool takesValue(const std::string& word) { return word == "--from" || word == "--to"; }

    // The words of the command line before the "--" that ends its options.
    std::vector<std::string> optionWords(int argc, char** argv)
    {
        std::vector<std::string> words;
        for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
            words.emplace_back(argv[i]);
        return words;
    }

    // A flag given a value, as in "--raw=1", which CLI11 would take as true or false: a flag here
    // takes none. The command is the first word that is no option, since no option before it
    // takes a value.
    void refuseFlagValues(const std::vector<std::string>& words)
    {
        std::string command;
        for (const std::string& word : words) {
            if (command.empty() && !word.starts_with('-')) {
                command = word;
                continue;
            }
            const std::size_t equals = word.find('=');
            if (!word.starts_with("--") || equals == std::string::npos)
                continue;
            const std::string name = word.substr(0, equals);
            const bool isFlag = name == "--help" || (command.empty() && name == "--version")
                || ((command == "encode" || command == "decode") && name == "--raw")
                || (command == "info" && name == "--json");
            if (isFlag)
                throw UsageError { messages::optionTakesNoValue(name), command };
        }
    }

    // CLI11 reports an option without its value, and one given twice, as an ArgumentMismatch;
    // which of the two it is, and which option, the words themselves say.
    std::string usageMessage(const CLI::ParseError& error, const std::vector<std::string>& words)
    {
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
            // CLI11 takes any word after such an option as its value, so only the last can lack one.
            if (!words.empty() && takesValue(words.back()))
                return messages::optionNeedsValue(words.back());
            for (const char* option : { "--from", "--to" }) {
                const auto given = std::count_if(words.begin(), words.end(), [&](const std::string& word) {
                    return word == option || word.starts_with(std::string(option) + "=");
                });
                if (given > 1)
                    return messages::optionGivenTwice(option);
            }
        }
        std::string message = error.what();
        if (!message.empty())
            message[0] = char(std::tolower(static_cast<unsigned char>(message[0])));
        return message;
    }

}

CommandLine parseCommandLine(int argc, char** argv)
{
    Options options;
    const std::vector<std::string> words = optionWords(argc, argv);
    refuseFlagValues(words);
    CLI::App app(description, "talvika-cli");
    app.footer(helpFooter);
    app.set_help_flag("-h,--help", "Print this help and exit");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    app.allow_extras();
    app.get_formatter()->column_width(descriptionColumn);

    CLI::App* encode = app.add_subcommand("encode", "Store a text in the carrier file Code.code");
    encode->add_flag("--raw", options.raw, "Store the bytes unchanged instead of UTF-8 text");
    encode->add_option("--from", options.from, "Start from this BMP, PNG or JPEG picture, not a white one")
        ->type_name("PICTURE");
    encode
        ->add_option("--to", options.to,
            "Write the picture to FILE instead, and rename nothing;\n"
            "a FILE ending in .png is a PNG file, any other a BMP file")
        ->type_name("FILE");
    encode->add_option("TEXTFILE", options.file, "The text to store; standard input by default")
        ->type_name("");

    CLI::App* decode = app.add_subcommand("decode", "Print the text stored in Code.code, or in FILE");
    decode->add_flag("--raw", options.raw, "Write the stored bytes unchanged instead of UTF-8 text");
    decode->add_option("FILE", options.file, "The picture to read instead of the carrier file")
        ->type_name("");

    CLI::App* info = app.add_subcommand("info", "Describe Code.code or FILE: its format and stored length");
    info->add_flag("--json", options.json, "Print the facts as one JSON object, for scripts");
    info->add_option("FILE", options.file, "The picture to describe instead of the carrier file")
        ->type_name("");

    for (CLI::App* command : { encode, decode, info }) {
        command->allow_extras();
        command->footer("");
        command->set_help_flag("-h,--help", "Print this help and exit");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return { std::nullopt, app.help() };
    } catch (const CLI::ParseError& error) {
        const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
        throw UsageError { usageMessage(error, words), command ? command->get_name() : "" };
    }
    if (version)
        return { std::nullopt, versionText };

    const auto commands = app.get_subcommands();
    if (commands.empty()) {
        const auto extra = app.remaining();
        if (extra.empty())
            throw UsageError { cli::messages::noCommand, "" };
        if (!extra.front().empty() && extra.front()[0] == '-')
            throw UsageError { cli::messages::unknownOption(extra.front()), "" };
        throw UsageError { cli::messages::unknownCommand(extra.front()), "" };
    }
    CLI::App* command = commands.front();
    options.command = command->get_name();
    // What is left over, in a command's words or after it: an option it does not know, or a
    // second file.
    // CLI11 keeps the "--" that ended the options among them.
    for (const CLI::App* part : { command, &app }) {
        for (const std::string& word : part->remaining()) {
            if (word == "--")
                continue;
            if (word.size() > 1 && word[0] == '-')
                throw UsageError { cli::messages::unknownOption(word), options.command };
            throw UsageError { cli::messages::unexpectedArgument(word), options.command };
        }
    }
    // A picture is saved by renaming a finished file, which standard output cannot take.
    if (options.to == "-")
        throw UsageError { cli::messages::toStandardOutput, options.command };
    if (options.from == "-" && (!options.file || options.file == "-"))
        throw UsageError { cli::messages::standardInputTwice, options.command };
    return { options, "" };
}

}
