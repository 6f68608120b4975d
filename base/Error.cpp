/*
 * Turns failures into text fit to show the user. failureMessage sorts an exception by its type and
 * cleans its text with printableMessage; boxText adds the closing full stop as a separate step.
 * The printable and quoted forms share one pass, escaped, which asks decodeUtf8 and isPrintable
 * what may stay as it is.
 */
#include "Error.h"

#include "Messages.h"
#include "Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace base {

std::string systemCause(int errorNumber)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

std::string boxText(const std::string& message)
{
    // Where char is signed, the last byte of a Cyrillic letter would be negative without the casts
    // and sort before the full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::string failureMessage(std::exception_ptr failure)
{
    try {
        // The pointer must not be null, so the default argument serves only while an exception is
        // being handled.
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return printableMessage(error.what());
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to come first.
        return messages::systemError(ENOMEM);
    } catch (const std::exception& error) {
        return printableMessage(error.what());
    } catch (...) {
        return messages::unknownFailure;
    }
}

namespace {
    std::string escaped(const std::string& message, bool keepLineBreaks)
    {
        std::string out;
        out.reserve(message.size());
        char escape[16];
        for (std::size_t at = 0; at < message.size();) {
            const auto [c, length] = decodeUtf8(message, at);
            if (length == 0) {
                std::snprintf(
                    escape, sizeof escape, "\\x%02X", unsigned(static_cast<unsigned char>(message[at])));
                out += escape;
                // Only the bad byte is consumed, so a valid character right after it is still
                // decoded.
                ++at;
                continue;
            }
            if (!(keepLineBreaks && c == '\n') && !isPrintable(c)) {
                std::snprintf(escape, sizeof escape,
                    c < 0x80          ? "\\x%02X"
                        : c < 0x10000 ? "\\u%04X"
                                      : "\\U%08X",
                    unsigned(c));
                out += escape;
            } else {
                out.append(message, at, length);
            }
            at += length;
        }
        return out;
    }
}

std::string printableMessage(const std::string& message) { return escaped(message, true); }

std::string printableName(const std::string& name) { return escaped(name, false); }

std::string quotedName(const std::string& name) { return "\"" + printableName(name) + "\""; }

}
