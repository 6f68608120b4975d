// UTF-8 as the codec and the messages read and write it, at the edges of each sequence length,
// and which characters a message may show as themselves.

#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace {

// A code point and its one valid encoding. The same row drives both directions, so the encoder and
// the decoder are held to the same bytes.
struct SequenceCase {
    const char* name;
    char32_t character;
    std::string bytes;
};

// Rows are named in test output by their names alone.
void PrintTo(const SequenceCase& row, std::ostream* out) { *out << row.name; }

class Utf8Sequence : public testing::TestWithParam<SequenceCase> { };

TEST_P(Utf8Sequence, EncodesAndDecodesAtTheEdgesOfEachLength)
{
    // The whole string is compared, so a missing byte and a byte too many both fail.
    EXPECT_EQ(base::encodeUtf8(GetParam().character), GetParam().bytes);
    // The added "z" makes the decoder stop by the sequence's own length and not at the end of the
    // string: for C2 80 7A it must report U+0080 and a length of 2, where a decoder that took all
    // it was given would report 3.
    const auto [character, length] = base::decodeUtf8(GetParam().bytes + "z", 0);
    EXPECT_EQ(character, GetParam().character);
    EXPECT_EQ(length, GetParam().bytes.size());
}

// The rows sit where one more byte becomes necessary. U+07FF fills the 11 payload bits of two
// bytes, 110 11111 and 10 111111, which gives DF BF; U+0800 needs a third byte and becomes E0 A0
// 80. The step from U+D7FF to U+E000 passes over the surrogates, which UTF-8 does not encode.
INSTANTIATE_TEST_SUITE_P(Characters, Utf8Sequence,
    testing::Values(SequenceCase { "last_of_one_byte", 0x7F, "\x7F" },
        SequenceCase { "first_of_two_bytes", 0x80, "\xC2\x80" },
        SequenceCase { "last_of_two_bytes", 0x7FF, "\xDF\xBF" },
        SequenceCase { "first_of_three_bytes", 0x800, "\xE0\xA0\x80" },
        SequenceCase { "last_before_the_surrogates", 0xD7FF, "\xED\x9F\xBF" },
        SequenceCase { "first_after_the_surrogates", 0xE000, "\xEE\x80\x80" },
        SequenceCase { "last_of_three_bytes", 0xFFFF, "\xEF\xBF\xBF" },
        SequenceCase { "first_of_four_bytes", 0x10000, "\xF0\x90\x80\x80" },
        SequenceCase { "last_character", 0x10FFFF, "\xF4\x8F\xBF\xBF" }),
    [](const auto& info) { return std::string(info.param.name); });

// There is no field for an expected character, because the test looks at the reported length
// alone.
struct MalformedCase {
    const char* name;
    // Handed to the decoder as it stands, with nothing appended, so that E0 A0 really ends where
    // the string does.
    std::string bytes;
};

void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }

class MalformedUtf8 : public testing::TestWithParam<MalformedCase> { };

// A length of 0 is how the decoder reports failure. The character in the returned pair is not
// checked here, so only the length tells a caller that nothing was decoded.
TEST_P(MalformedUtf8, HasNoCharacter) { EXPECT_EQ(base::decodeUtf8(GetParam().bytes, 0).second, 0u); }

// Overlong rows spend more bytes than the character needs: C1 BF carries the bits of U+007F, E0 9F
// BF those of U+07FF and F0 8F BF BF those of U+FFFF. F4 90 80 80 would be U+110000, one past the
// last character. In "\xC2z" the hex escape ends at z, which is no hex digit, so the string is a
// lead byte followed by an ordinary letter.
INSTANTIATE_TEST_SUITE_P(Sequences, MalformedUtf8,
    testing::Values(MalformedCase { "continuation_byte_first", "\x80" },
        MalformedCase { "overlong_two_bytes", "\xC1\xBF" },
        MalformedCase { "overlong_three_bytes", "\xE0\x9F\xBF" },
        MalformedCase { "overlong_four_bytes", "\xF0\x8F\xBF\xBF" },
        MalformedCase { "first_surrogate", "\xED\xA0\x80" },
        MalformedCase { "last_surrogate", "\xED\xBF\xBF" },
        MalformedCase { "past_the_last_character", "\xF4\x90\x80\x80" },
        MalformedCase { "five_byte_lead", "\xF8\x88\x80\x80\x80" }, MalformedCase { "cut_short", "\xE0\xA0" },
        MalformedCase { "no_continuation", "\xC2z" }),
    [](const auto& info) { return std::string(info.param.name); });

struct PrintableCase {
    const char* name;
    char32_t character;
    // True where a message may show the character itself, false where it must show the code
    // instead.
    bool printable;
};

void PrintTo(const PrintableCase& row, std::ostream* out) { *out << row.name; }

class PrintableCharacter : public testing::TestWithParam<PrintableCase> { };

TEST_P(PrintableCharacter, IsShownAsItselfOrByItsCode)
{
    // The predicate takes a code point and not bytes, so it also answers for values that the
    // decoder refuses: 0xDFFF is a surrogate, malformed above as ED BF BF, yet its row expects
    // true as the value just below the private use range.
    EXPECT_EQ(base::isPrintable(GetParam().character), GetParam().printable);
}

// Each range that a message shows by its code, at both of its edges and just outside them.
INSTANTIATE_TEST_SUITE_P(Characters, PrintableCharacter,
    testing::Values(PrintableCase { "space", 0x20, true }, PrintableCase { "last_c0_control", 0x1F, false },
        PrintableCase { "tilde", 0x7E, true }, PrintableCase { "delete", 0x7F, false },
        PrintableCase { "last_c1_control", 0x9F, false }, PrintableCase { "no_break_space", 0xA0, true },
        PrintableCase { "soft_hyphen", 0xAD, false }, PrintableCase { "arabic_letter_mark", 0x61C, false },
        PrintableCase { "mongolian_vowel_separator", 0x180E, false },
        PrintableCase { "before_zero_width_space", 0x200A, true },
        PrintableCase { "zero_width_space", 0x200B, false },
        PrintableCase { "right_to_left_mark", 0x200F, false }, PrintableCase { "hyphen", 0x2010, true },
        PrintableCase { "before_line_separator", 0x2027, true },
        PrintableCase { "line_separator", 0x2028, false },
        PrintableCase { "right_to_left_override", 0x202E, false },
        PrintableCase { "narrow_no_break_space", 0x202F, true },
        PrintableCase { "before_word_joiner", 0x205F, true }, PrintableCase { "word_joiner", 0x2060, false },
        PrintableCase { "last_of_the_invisible_operators", 0x206F, false },
        PrintableCase { "superscript_zero", 0x2070, true },
        PrintableCase { "last_before_private_use", 0xDFFF, true },
        PrintableCase { "first_private_use", 0xE000, false },
        PrintableCase { "last_private_use", 0xF8FF, false },
        PrintableCase { "first_cjk_compatibility", 0xF900, true },
        PrintableCase { "before_the_noncharacters", 0xFDCF, true },
        PrintableCase { "first_noncharacter", 0xFDD0, false },
        PrintableCase { "last_noncharacter", 0xFDEF, false },
        PrintableCase { "after_the_noncharacters", 0xFDF0, true },
        PrintableCase { "byte_order_mark", 0xFEFF, false },
        PrintableCase { "before_the_annotation_marks", 0xFFF8, true },
        PrintableCase { "first_annotation_mark", 0xFFF9, false },
        PrintableCase { "last_annotation_mark", 0xFFFB, false },
        PrintableCase { "object_replacement", 0xFFFC, true },
        PrintableCase { "replacement_character", 0xFFFD, true },
        PrintableCase { "noncharacter_fffe", 0xFFFE, false },
        PrintableCase { "noncharacter_1ffff", 0x1FFFF, false },
        PrintableCase { "first_of_plane_1", 0x10000, true },
        PrintableCase { "before_the_tags", 0xDFFFD, true }, PrintableCase { "first_tag", 0xE0000, false },
        PrintableCase { "last_tag", 0xE007F, false }, PrintableCase { "after_the_tags", 0xE0080, true },
        PrintableCase { "before_plane_15", 0xEFFFD, true },
        PrintableCase { "plane_15_private_use", 0xF0000, false }),
    [](const auto& info) { return std::string(info.param.name); });

}
