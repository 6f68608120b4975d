#pragma once

#include "carrier/CharacterTexts.h"
#include "files/MemoryRelease.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace cli {

/// The console's output of every pair of stored bytes, for a long decode that turns two
/// characters at a time into UTF-8: half the steps of one at a time, each of which waits for the
/// length of the text before it. Only for texts whose every character's text is at most four
/// bytes long. Where CR LF becomes LF, a pair CR LF is LF, and a pair may start with the LF of a
/// CR that ended the pair before it.
class CharacterPairs {
public:
    /// The text of a pair, padded with zeros to eight bytes, and what it means for line breaks.
    struct Pair {
        std::array<char, 8> text;
        std::uint32_t size;
        /// Its first byte is an LF that drops a CR just before it.
        std::uint8_t startsWithLineFeed;
        /// It ends with a CR that an LF just after it drops.
        std::uint8_t endsWithCarriageReturn;
    };

    CharacterPairs(const carrier::CharacterTexts& texts, bool terminalLineBreaks);

    const Pair& of(std::uint8_t first, std::uint8_t second) const
    {
        return m_pairs.get()[std::size_t(first) | std::size_t(second) << 8];
    }

    /// Writes the output of the bytes at out, which has room for four bytes a byte and four more,
    /// and returns its end. afterCarriageReturn says whether the output so far ends with a CR that
    /// an LF drops, before and after.
    char* convert(std::span<const std::uint8_t> bytes, char* out, bool& afterCarriageReturn) const;

private:
    // The texts of single bytes, for a last byte without a pair.
    std::array<carrier::CharacterTexts::Padded, 256> m_singles;
    bool m_terminalLineBreaks;
    // 1 MiB, of which a text in one script reads a small part, in a huge page, so that making it
    // faults once rather than 256 times.
    std::unique_ptr<Pair[], files::MemoryRelease> m_pairs;
};

}
