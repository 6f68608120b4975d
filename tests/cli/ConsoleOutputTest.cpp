// The console view's output against a model that takes one stored byte at a time: each byte's
// text, and in text mode no CR where an LF follows it, however the decode cuts the text into
// windows.

#include "carrier/CharacterTexts.h"
#include "carrier/TextCodec.h"
#include "cli/ConsoleView.h"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace {

using LineBreaks = cli::ConsoleView::LineBreaks;

// What the console prints of the stored bytes, a byte at a time.
std::string modelOutput(
    const std::vector<std::uint8_t>& bytes, const carrier::TextCodec& codec, bool terminal)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (terminal && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        out += codec.toText(bytes[i]);
    }
    return out;
}

// Bytes that are mostly line breaks and characters of one, two, three and no bytes of UTF-8.
rc::Gen<std::vector<std::uint8_t>> storedBytes()
{
    return rc::gen::container<std::vector<std::uint8_t>>(
        rc::gen::oneOf(rc::gen::element<std::uint8_t>('\r', '\n', 'a', 0xE9, 0x88, 0x00),
            rc::gen::arbitrary<std::uint8_t>()));
}

}

// A short decode turns a character at a time, a long one two at a time; both give the model's
// text, with a CR LF split between two windows, or between the two characters of a pair, one LF.
RC_GTEST_PROP(ConsoleOutputProperty, IsTheModelsTextInWindowsOfAnySize, ())
{
    const std::vector<std::uint8_t> bytes = *storedBytes();
    const bool raw = *rc::gen::arbitrary<bool>();
    const bool terminal = *rc::gen::arbitrary<bool>();
    const bool longDecode = *rc::gen::arbitrary<bool>();
    const carrier::TextCodec& codec = raw ? carrier::rawBytes() : carrier::windows1251();
    const carrier::CharacterTexts texts(codec);

    cli::ConsoleView view({}, false, terminal ? LineBreaks::terminal : LineBreaks::asStored);
    view.clearOutput();
    view.setProgressRange(longDecode ? 1 << 24 : std::int32_t(bytes.size()));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t count = std::min(*rc::gen::inRange<std::size_t>(1, 40), bytes.size() - done);
        view.showCharacters(std::int32_t(done + 1), std::span(bytes).subspan(done, count), texts);
        done += count;
    }
    RC_ASSERT(std::string(view.output()) == modelOutput(bytes, codec, terminal));
}
