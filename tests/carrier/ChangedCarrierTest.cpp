// A PNG carrier's row is read again from its start when a decode asks for characters it has
// passed. Where the file was replaced in between by a picture of another layout, the second read
// must say so, not read the new pixels with the old layout.

#include "PngCarriers.h"
#include "base/Error.h"
#include "carrier/TextCharacters.h"
#include "picture/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A file whose bytes can be replaced while it is open.
class ReplaceableSource final : public picture::ByteSource {
public:
    explicit ReplaceableSource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) { }
    void replace(std::vector<std::uint8_t> bytes) { m_bytes = std::move(bytes); }
    std::uint64_t size() const override { return m_bytes.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        if (offset >= m_bytes.size())
            return 0;
        const std::size_t count = std::min<std::size_t>(size, m_bytes.size() - offset);
        std::memcpy(data, m_bytes.data() + offset, count);
        return count;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

const std::string text = "changed carrier";
// Windows shorter than the text, so that a read from its start again starts the row again.
constexpr std::size_t windowPixels = 4;

std::vector<std::uint8_t> carrierIn(std::uint8_t colourType, const std::string& stored = text)
{
    return pngCarrier(stored, formWith([&](PngCarrierForm& form) { form.colourType = colourType; }));
}

struct Replacement {
    const char* name;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    std::string reread; // the characters read again, or empty where the read is refused
};

void PrintTo(const Replacement& row, std::ostream* out) { *out << row.name; }

class ChangedPngCarrier : public testing::TestWithParam<Replacement> { };

TEST_P(ChangedPngCarrier, IsReadAgainOnlyInTheLayoutItWasFirstRead)
{
    const Replacement& row = GetParam();
    ReplaceableSource source(row.before);
    const auto characters = carrier::readTextCharacters(source, "picture.png", windowPixels);
    ASSERT_EQ(characters->length(), std::int32_t(text.size()));
    std::string first(text.size(), '\0');
    characters->read(1, std::span(reinterpret_cast<std::uint8_t*>(first.data()), first.size()));
    ASSERT_EQ(first, text);
    source.replace(row.after);
    std::string again(text.size(), '\0');
    auto readAgain = [&] {
        characters->read(1, std::span(reinterpret_cast<std::uint8_t*>(again.data()), again.size()));
    };
    if (row.reread.empty()) {
        try {
            readAgain();
            FAIL() << "read again as " << again;
        } catch (const base::Error& error) {
            EXPECT_NE(std::string(error.what()).find("the file changed while it was read"), std::string::npos)
                << error.what();
        }
    } else {
        readAgain();
        EXPECT_EQ(again, row.reread);
    }
}

constexpr std::uint8_t rgb = 2;
constexpr std::uint8_t palette = 3;

INSTANTIATE_TEST_SUITE_P(Files, ChangedPngCarrier,
    testing::Values(Replacement { "the_same_file", carrierIn(rgb), carrierIn(rgb), text },
        Replacement { "another_text_of_the_same_layout", carrierIn(rgb), carrierIn(rgb, "CHANGED CARRIER"),
            "CHANGED CARRIER" },
        Replacement { "a_palette_file_for_an_rgb_one", carrierIn(rgb), carrierIn(palette), "" },
        Replacement { "an_rgb_file_for_a_palette_one", carrierIn(palette), carrierIn(rgb), "" },
        Replacement { "a_wider_file", carrierIn(rgb), carrierIn(rgb, text + "and more"), "" }),
    [](const auto& info) { return std::string(info.param.name); });

}
