#include "InfoReport.h"

#include "base/Error.h"
#include "base/Utf8.h"

#include <cctype>
#include <cstdio>

namespace cli {

namespace {

    std::string snakeCase(const std::string& label)
    {
        std::string key;
        // The cast keeps a byte above 0x7F from reaching tolower as a negative number, which is
        // undefined.
        for (const char c : label)
            key += c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }

    // The number of a value that is one, alone or followed by one word of letters: its unit.
    std::optional<std::string> numberIn(const std::string& value)
    {
        const std::size_t digits = value.find_first_not_of("0123456789");
        const std::string number = value.substr(0, digits);
        // JSON allows no leading zero, so "007" stays a string while "0" is a number. The digits
        // are copied as text, so a long number cannot overflow.
        if (number.empty() || (number.size() > 1 && number[0] == '0'))
            return std::nullopt;
        if (digits == std::string::npos)
            return number;
        // "25826 bytes" passes with 25826; "54%", "3 " and "12 34" stay strings.
        if (value[digits] != ' ' || digits + 1 == value.size())
            return std::nullopt;
        for (std::size_t i = digits + 1; i < value.size(); ++i) {
            if (!std::isalpha(static_cast<unsigned char>(value[i])))
                return std::nullopt;
        }
        return number;
    }

    std::string jsonEscape(char32_t c)
    {
        char escaped[16];
        if (c > 0xFFFF) {
            c -= 0x10000;
            std::snprintf(escaped, sizeof escaped, "\\u%04x\\u%04x", unsigned(0xD800 + (c >> 10)),
                unsigned(0xDC00 + (c & 0x3FF)));
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
        }
        return escaped;
    }

    std::string jsonString(const std::string& text)
    {
        std::string quoted = "\"";
        for (std::size_t at = 0; at < text.size();) {
            const auto [c, length] = base::decodeUtf8(text, at);
            if (length == 0) {
                // One undecodable byte becomes one U+FFFD, and stepping past it keeps the loop
                // moving.
                quoted += jsonEscape(0xFFFD);
                ++at;
                continue;
            }
            if (c == '"' || c == '\\')
                quoted += '\\';
            if (base::isPrintable(c))
                quoted.append(text, at, length);
            else
                quoted += jsonEscape(c);
            at += length;
        }
        return quoted + "\"";
    }

}

std::string InfoReport::text() const
{
    std::string lines;
    for (const auto& [label, value, shownWithoutValue] : m_facts)
        lines += label + ": " + value.value_or(shownWithoutValue) + "\n";
    return base::printableMessage(lines);
}

std::string InfoReport::json() const
{
    std::string object = "{";
    for (const auto& [label, value, shownWithoutValue] : m_facts) {
        // More than the opening brace means a fact came before.
        if (object.size() > 1)
            object += ", ";
        object += jsonString(snakeCase(label)) + ": ";
        if (!value)
            object += "null";
        else if (const auto number = numberIn(*value))
            object += *number;
        else
            object += jsonString(*value);
    }
    return object + "}\n";
}

}
