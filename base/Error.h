#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace base {

// The one error type of the program. Its message is the text the user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) { }
};

// The system's description of an errno value, as strerror gives it.
std::string systemCause(int errorNumber);

// The text an error box shows for a message: a "." is appended when the last
// character sorts after "." in byte order, so "…directory" becomes "…directory."
// while "…valid." and "…range)" stay as they are.
std::string boxText(const std::string& message);

// The message of any failure, the current exception's by default: an Error's own text, the
// system's report for a failed allocation, what() of any other exception, and a fixed text for
// anything else. The message is made safe for a terminal with printableMessage. The window's
// error box and the command-line program's standard error both show this text.
std::string failureMessage(std::exception_ptr failure = std::current_exception());

// A name or word from outside, a file name above all, as a message shows it: like
// printableMessage, and a line break escaped too, so that a name cannot forge a line of output.
std::string printableName(const std::string& name);
// A name in double quotes, as every message that names a file shows it.
std::string quotedName(const std::string& name);

// A message with every character that is not printable (see isPrintable) and every byte that is
// not UTF-8 written as an escape (\x1B, \u009B, \u202E), so that a file name cannot steer a
// terminal. Line breaks stay, because the system's error report has one.
std::string printableMessage(const std::string& message);

}
