// The console view's output against a model that takes one stored byte at a time: each byte's
// text, and in text mode no CR where an LF follows it, however the decode cuts the text into
// windows and the output into printed pieces. A printed output that cannot be written says why,
// and a decode that fails part way has printed a part of its text at most.

#include "ErrorOf.h"
#include "FakeDisk.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "carrier/CarrierLayout.h"
#include "carrier/CharacterTexts.h"
#include "carrier/Commands.h"
#include "carrier/TextCodec.h"
#include "cli/ConsoleView.h"
#include "cli/OutputPrinter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>
#include <span>
#include <string>
#include <unistd.h>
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

// Standard output as a file of its own, which a view may print to.
class PrintedFile {
public:
    PrintedFile() : m_fd(::open(m_folder.file("out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
    }
    ~PrintedFile() { ::close(m_fd); }
    PrintedFile(const PrintedFile&) = delete;
    PrintedFile& operator=(const PrintedFile&) = delete;

    int fd() const { return m_fd; }
    std::string text() const
    {
        const std::vector<std::uint8_t> bytes = readFileBytes(m_folder.file("out"));
        return { bytes.begin(), bytes.end() };
    }

private:
    TempFolder m_folder;
    int m_fd;
};

// Shows the bytes in windows of the sizes that windowSize gives, one after another.
template<typename WindowSize>
void showInWindows(cli::ConsoleView& view, const std::vector<std::uint8_t>& bytes,
    const carrier::CharacterTexts& texts, WindowSize windowSize)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t count = std::min(windowSize(), bytes.size() - done);
        view.showCharacters(std::int32_t(done + 1), std::span(bytes).subspan(done, count), texts);
        done += count;
    }
}

}

// A short decode turns a character at a time, a long one two at a time; both give the model's
// text, with a CR LF split between two windows, between the two characters of a pair, or
// between two printed pieces, one LF.
RC_GTEST_PROP(ConsoleOutputProperty, IsTheModelsTextInWindowsAndPiecesOfAnySize, ())
{
    const std::vector<std::uint8_t> bytes = *storedBytes();
    const bool raw = *rc::gen::arbitrary<bool>();
    const bool terminal = *rc::gen::arbitrary<bool>();
    const bool longDecode = *rc::gen::arbitrary<bool>();
    const bool printed = *rc::gen::arbitrary<bool>();
    // A piece holds twice the four bytes a character of a window.
    const std::size_t pieceSize = *rc::gen::inRange<std::size_t>(64, 2048);
    const carrier::TextCodec& codec = raw ? carrier::rawBytes() : carrier::windows1251();
    const carrier::CharacterTexts texts(codec);

    // Printed from the window at which the bytes held so far are printed too.
    const std::size_t printedFrom = *rc::gen::inRange<std::size_t>(0, bytes.size() + 1);

    PrintedFile out;
    cli::ConsoleView view({}, false, terminal ? LineBreaks::terminal : LineBreaks::asStored);
    view.clearOutput();
    view.setProgressRange(longDecode ? 1 << 24 : std::int32_t(bytes.size()));
    std::size_t shown = 0;
    showInWindows(view, bytes, texts, [&] {
        const std::size_t count = *rc::gen::inRange<std::size_t>(1, pieceSize / 8 + 1);
        if (printed && shown <= printedFrom && printedFrom < shown + count)
            view.printOutputTo(out.fd(), pieceSize);
        shown += count;
        return count;
    });
    view.finishPrinting();
    RC_ASSERT(out.text() + std::string(view.output()) == modelOutput(bytes, codec, terminal));
}

struct BoundaryCase {
    const char* name;
    std::string bytes; // put at every place around the end of the first pieces
    LineBreaks lineBreaks;
    bool longDecode;
};

void PrintTo(const BoundaryCase& row, std::ostream* out) { *out << row.name; }

class PieceBoundary : public testing::TestWithParam<BoundaryCase> { };

// Pieces of 64 bytes, filled by windows of eight characters, each of which asks for room for 32
// bytes: the bytes of a case land at the end of a piece, at the start of the next and across
// the two, as they do at the end of one window and the start of the next.
TEST_P(PieceBoundary, TurnsCrLfIntoLfWhereverItFalls)
{
    const carrier::CharacterTexts texts(carrier::windows1251());
    const bool terminal = GetParam().lineBreaks == LineBreaks::terminal;
    for (std::size_t at = 0; at < 200; ++at) {
        std::vector<std::uint8_t> bytes(at, 'x');
        bytes.insert(bytes.end(), GetParam().bytes.begin(), GetParam().bytes.end());
        bytes.insert(bytes.end(), 10, 'y');
        PrintedFile out;
        cli::ConsoleView view({}, false, GetParam().lineBreaks);
        view.clearOutput();
        view.printOutputTo(out.fd(), 64);
        view.setProgressRange(GetParam().longDecode ? 1 << 24 : std::int32_t(bytes.size()));
        showInWindows(view, bytes, texts, [] { return std::size_t(8); });
        view.finishPrinting();
        EXPECT_EQ(out.text(), modelOutput(bytes, carrier::windows1251(), terminal)) << "at " << at;
        EXPECT_EQ(view.output(), "") << "at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PieceBoundary,
    testing::Values(BoundaryCase { "cr_lf", "\r\n", LineBreaks::terminal, false },
        BoundaryCase { "cr_lf_in_pairs", "\r\n", LineBreaks::terminal, true },
        BoundaryCase { "lone_cr", "\rz", LineBreaks::terminal, false },
        BoundaryCase { "lone_cr_in_pairs", "\rz", LineBreaks::terminal, true },
        BoundaryCase { "cr_then_cr_lf", "\r\r\n", LineBreaks::terminal, false },
        BoundaryCase { "cr_then_cr_lf_in_pairs", "\r\r\n", LineBreaks::terminal, true },
        BoundaryCase { "two_cr_lf", "\r\n\r\n", LineBreaks::terminal, true },
        BoundaryCase { "lf_cr", "\n\r", LineBreaks::terminal, true },
        // A character of two bytes of UTF-8 and one of three before the line break.
        BoundaryCase { "letters_then_cr_lf", "\xE9\x88\r\n", LineBreaks::terminal, false },
        BoundaryCase { "letters_then_cr_lf_in_pairs", "\xE9\x88\r\n", LineBreaks::terminal, true },
        BoundaryCase { "cr_lf_as_stored", "\r\n", LineBreaks::asStored, false },
        BoundaryCase { "cr_lf_as_stored_in_pairs", "\r\n", LineBreaks::asStored, true }),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteFailure {
    const char* name;
    int (*open)(); // standard output as it is given
    std::string message;
};

void PrintTo(const WriteFailure& row, std::ostream* out) { *out << row.name; }

class PrintedOutput : public testing::TestWithParam<WriteFailure> { };

// A write that fails is told once the output is finished, after more pieces than the printer has
// are handed over, which are dropped rather than waited for; a printer that is not finished
// stops all the same.
TEST_P(PrintedOutput, SaysWhyItCouldNotBeWrittenAndNeverWaitsForIt)
{
    // A closed pipe ends the program where SIGPIPE is not ignored: the shell sees that as a
    // failure too. Ignored, the write says why.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int fd = GetParam().open();
    ASSERT_GE(fd, 0);
    {
        cli::OutputPrinter printer(fd, 4096, 3);
        for (int i = 0; i < 20; ++i) {
            std::memset(printer.piece(), 'a', 4096);
            printer.print(4096);
        }
        EXPECT_EQ(errorOf([&] { printer.finish(); }), GetParam().message);
    }
    {
        cli::OutputPrinter unfinished(fd, 4096, 2);
        for (int i = 0; i < 5; ++i) {
            unfinished.piece();
            unfinished.print(4096);
        }
    }
    // The same where three threads turn the pieces first, each of them into two.
    cli::OutputPrinter::Conversion twice;
    twice.turn = [](std::span<const char> piece, const char*, char* out) {
        std::memcpy(out, piece.data(), piece.size());
        std::memcpy(out + piece.size(), piece.data(), piece.size());
        return 2 * piece.size();
    };
    twice.most = 2 * 4096;
    twice.threads = 3;
    {
        cli::OutputPrinter printer(fd, 4096, 3, twice);
        for (int i = 0; i < 20; ++i) {
            std::memset(printer.piece(), 'b', 4096);
            printer.print(4096, i % 2 == 0);
        }
        EXPECT_EQ(errorOf([&] { printer.finish(); }), GetParam().message);
    }
    ::close(fd);
    std::signal(SIGPIPE, previous);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PrintedOutput,
    testing::Values(WriteFailure { "full_device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
                        "Cannot write to standard output. No space left on device" },
        WriteFailure { "closed_pipe",
            [] {
                int ends[2];
                if (::pipe2(ends, O_CLOEXEC) != 0)
                    return -1;
                ::close(ends[0]);
                return ends[1];
            },
            "Cannot write to standard output. Broken pipe" }),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Reads fail from the byte at failFrom on, as a disk with a bad sector does.
struct DiskWithABadSector : FakeDisk {
    explicit DiskWithABadSector(off_t from) : failFrom(from) { }
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override
    {
        if (offset <= failFrom && failFrom < offset + off_t(size)) {
            errno = EIO;
            return -1;
        }
        return FakeDisk::pread(fd, data, size, offset);
    }
    off_t failFrom;
};

}

// A read error in the data row of a carrier whose text is printed as it is read: the decode fails
// with the error, having printed no more than the characters before it.
TEST(PrintedDecode, StopsAtAReadErrorWithAPartOfTheTextPrinted)
{
    TempFolder folder;
    const carrier::CarrierFiles files = carrier::CarrierFiles::inFolder(folder.path());
    // Long enough that the printer's threads turn its characters.
    std::string text;
    for (int i = 0; i < 1200000; ++i)
        text += char('a' + i % 26);
    RecordingView source(text);
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    carrier::encodeCommand(source, image, files);

    // The data row is the last but one of the bottom-up file, its characters from pixel 2 on.
    const std::int64_t width = carrier::widthFor(std::int32_t(text.size()));
    const std::int64_t stride = (width * 3 + 3) / 4 * 4;
    const off_t rowStart = off_t(54 + stride * (carrier::freshHeight - 1 - carrier::dataRow));
    const off_t badCharacter = 1000000;
    const DiskWithABadSector disk(rowStart + off_t(3 * (badCharacter + 1)));

    PrintedFile out;
    cli::ConsoleView view({}, false);
    view.printOutputTo(out.fd(), 64 * 1024);
    carrier::CarrierImage loaded(carrier::freshWidth, carrier::freshHeight);
    const std::string error = errorOf([&] { carrier::decodeCommand(view, loaded, files); });
    EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    const std::string printed = out.text();
    EXPECT_LT(printed.size(), std::size_t(badCharacter));
    EXPECT_EQ(printed, text.substr(0, printed.size()));
}
