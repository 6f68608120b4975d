#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

/// The facts that `info` shows, in their order: as lines of "Label: value" for people, or as one
/// JSON object for scripts, whose keys are the labels in snake case ("Bits per pixel" is
/// "bits_per_pixel"). In JSON a value that is a number, alone or with its unit after it ("54",
/// "25826 bytes"), is that number, and an absent fact, which the lines show as "none", is null.
class InfoReport {
public:
    void add(std::string label, std::string value)
    {
        m_facts.push_back({ std::move(label), std::move(value), {} });
    }
    void addAbsent(std::string label) { m_facts.push_back({ std::move(label), std::nullopt, "none" }); }
    /// A fact that the picture holds but that cannot be read, such as the length of a file cut
    /// before its length pixel: "unknown" in the lines, null in JSON.
    void addUnknown(std::string label) { m_facts.push_back({ std::move(label), std::nullopt, "unknown" }); }

    /// The lines, with every character that cannot be printed escaped, as messages show it.
    std::string text() const;
    /// One JSON object on one line. A character that cannot be printed, and a byte that is no
    /// UTF-8, is escaped, so that the object is UTF-8 that a terminal shows as it stands.
    std::string json() const;

private:
    struct Fact {
        std::string label;
        std::optional<std::string> value;
        std::string shownWithoutValue; // what the lines show where value is empty
    };
    std::vector<Fact> m_facts;
};

}
