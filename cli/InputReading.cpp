#include "InputReading.h"

#include "CliMessages.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/CarrierMessages.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* standardInput = "standard input";
constexpr std::size_t byteOrderMarkSize = 3;

// The longest BMP file the reader can make use of: 2^29 pixels of 4 bytes, after headers, masks
// and a colour table.
constexpr std::uint64_t longestPicture = platform::maxPixels * 4 + (std::uint64_t(1) << 20);

// A file descriptor that closes itself; standard input stays open.
class OpenFile {
public:
    explicit OpenFile(const std::string& name)
        : m_fd(name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC))
        , m_owned(name != "-")
    {
        if (m_fd < 0)
            throw platform::Error(platform::messages::cannotOpenFile(name, errno));
    }
    ~OpenFile()
    {
        if (m_owned)
            ::close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }

    /// The size of a regular file; none for a pipe, a terminal or a device.
    std::optional<std::uint64_t> regularSize() const
    {
        struct stat status { };
        if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return std::uint64_t(status.st_size);
    }

private:
    int m_fd;
    bool m_owned;
};

// Reads to the end of the file, or to one byte past limit, whichever comes first; so a result
// longer than limit means the input is longer.
std::string readAtMost(
    const OpenFile& file, const std::string& name, std::uint64_t limit, std::uint64_t sizeHint)
{
    std::string bytes;
    std::size_t chunk = std::size_t(std::clamp<std::uint64_t>(sizeHint + 1, 1 << 16, limit + 1));
    while (bytes.size() <= limit) {
        const std::size_t at = bytes.size();
        const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk, limit + 1 - at));
        bytes.resize(at + want);
        const ssize_t got = ::read(file.fd(), bytes.data() + at, want);
        if (got < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (got < 0)
            throw platform::Error(platform::messages::cannotOpenFile(name, errno));
        bytes.resize(at + std::size_t(got));
        if (got == 0)
            break;
        chunk = std::max<std::size_t>(chunk, bytes.size());
    }
    return bytes;
}

// Standard input that is a regular file, read in place as a picture.
class StandardInputSource : public platform::ByteSource {
public:
    explicit StandardInputSource(std::uint64_t size) : m_size(size) { }
    std::uint64_t size() const override { return m_size; }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(STDIN_FILENO, bytes + done, size - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw platform::Error(platform::messages::cannotOpenFile(standardInput, errno));
            if (got == 0)
                break;
            done += std::size_t(got);
        }
        return done;
    }

private:
    std::uint64_t m_size;
};

}

std::string toCarrierLines(const std::string& text)
{
    const std::size_t start = text.compare(0, byteOrderMarkSize, "\xEF\xBB\xBF") == 0 ? byteOrderMarkSize : 0;
    std::string out;
    out.reserve(text.size() - start
        + std::size_t(std::count(text.begin() + std::ptrdiff_t(start), text.end(), '\n')));
    for (std::size_t from = start; from < text.size();) {
        const std::size_t lineFeed = std::min(text.find('\n', from), text.size());
        out.append(text, from, lineFeed - from);
        if (lineFeed == text.size())
            break;
        if (lineFeed == start || text[lineFeed - 1] != '\r')
            out += '\r';
        out += '\n';
        from = lineFeed + 1;
    }
    return out;
}

std::string displayName(const std::string& name) { return name == "-" ? standardInput : name; }

std::string readText(const std::string& file, const carrier::TextCodec& codec, bool raw)
{
    // Every stored byte comes from at most the codec's longest character; a line feed (one byte,
    // two stored) and CR LF (two, two) come to less, and only the byte order mark stores nothing.
    const std::uint64_t longest
        = std::uint64_t(carrier::maxTextLength) * codec.longestCharacter() + (raw ? 0 : byteOrderMarkSize);
    const OpenFile input(file);
    const std::optional<std::uint64_t> size = input.regularSize();
    if (size && *size > longest)
        throw platform::Error(carrier::messages::textTooLong(std::to_string(*size), carrier::maxTextLength));
    std::string text = readAtMost(input, displayName(file), longest, size.value_or(0));
    if (text.size() > longest)
        throw platform::Error(
            carrier::messages::textTooLong("more than " + std::to_string(longest), carrier::maxTextLength));
    return raw ? text : toCarrierLines(text);
}

void namingThePicture(const std::string& name, const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Error& error) {
        const std::string message = error.what();
        if (message.find("\"" + displayName(name) + "\"") != std::string::npos)
            throw;
        throw platform::Error(cli::messages::aboutPicture(
            name == "-" ? std::string(standardInput) : "\"" + name + "\"", message));
    }
}

void withPicture(const std::string& name, const std::function<void(const platform::ByteSource&)>& use)
{
    namingThePicture(name, [&] {
        if (name != "-") {
            use(platform::FileSource(name));
            return;
        }
        const OpenFile input(name);
        if (const auto size = input.regularSize()) {
            use(StandardInputSource(*size));
            return;
        }
        const std::string bytes = readAtMost(input, standardInput, longestPicture, 0);
        if (bytes.size() > longestPicture)
            throw platform::Error(cli::messages::pictureStreamTooLong(longestPicture, platform::maxPixels));
        use(platform::MemorySource({ reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() }));
    });
}
