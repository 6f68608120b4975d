#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace carrier {

/// Turns a view's text into the bytes a carrier stores, and stored bytes back into text.
/// One byte is one character pixel.
class TextCodec {
public:
    virtual ~TextCodec() = default;
    /// The carrier bytes of a text; throws an error that names a character it cannot store.
    virtual std::string toBytes(std::string_view text) const = 0;
    /// The same, from a text the codec may take over: one that stores a text's bytes as they
    /// stand hands them back rather than copy them, so that a long text is not held twice.
    virtual std::string takeBytes(std::string text) const { return toBytes(text); }
    /// The text of one stored byte; empty for a byte the view cannot hold.
    virtual std::string_view toText(std::uint8_t byte) const = 0;
    /// The most bytes of text that one stored byte can come from: a bound on the text of a full
    /// carrier.
    virtual std::size_t longestCharacter() const = 0;
};

/// UTF-8 text and Windows-1251 bytes. A text field cannot hold a zero byte, so a stored 0 gives
/// no text, and a text with a zero byte is refused, because that byte would not come back. The byte 0x98,
/// which Windows-1251 leaves undefined, stands for U+0098, so that every byte value has a character.
const TextCodec& windows1251();

/// Bytes passed through unchanged, every one kept.
const TextCodec& rawBytes();

// A stored text breaks its lines with CR LF. The views break them with LF, and each view says
// what a CR on its own is to it where it converts.

/// What a view makes of a CR that no LF follows.
enum class LoneCarriageReturn { kept, lineBreak };

/// A view's text with the carrier's line breaks: every LF that no CR precedes becomes CR LF. A CR
/// LF stays one, and a CR on its own stays a CR.
std::string toCarrierLineBreaks(std::string_view text);

/// Carrier text with a view's line breaks, changed in place, since a decoded text can hold
/// megabytes: every CR LF becomes LF, an LF on its own stays, and a CR on its own stays or becomes
/// LF as the view says. A text may come in pieces: afterCarriageReturn carries a line break's CR
/// that ended one piece to the next, whose leading LF then belongs to it. A view that keeps a CR
/// on its own converts its whole text at once, because its CR cannot wait for the next piece.
void toViewLineBreaks(std::string& text, LoneCarriageReturn loneCarriageReturn, bool& afterCarriageReturn);

}
