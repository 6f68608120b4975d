/*
 * Does plain file work with bare POSIX calls, as lower bounds for timing real saves and loads, and
 * owns the scratch folder the benchmarks write in. The two whole-file functions take their buffer
 * from newBuffer inside the call, so allocation and the first touch of its pages count in their
 * time. Checked calls that fail go to fail, which throws with the text of errno. The folder is the
 * only state kept between calls.
 */
#include "FileFloor.h"

#include "files/MappedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

    [[noreturn]] void fail(const std::string& what, const std::string& path)
    {
        throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
    }

    class Folder {
    public:
        Folder()
        {
            const char* under = std::getenv("TALVIKA_BENCH_FOLDER");
            std::filesystem::path base = under && *under ? under : std::filesystem::current_path();
            std::filesystem::create_directories(base);
            std::string pattern = (base / "talvika-bench-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                fail("Cannot make", pattern);
            // mkdtemp has replaced the X's in place, so pattern now holds the real name. The slash
            // lets callers append a file name directly.
            m_path = pattern + "/";
        }
        ~Folder()
        {
            // The error_code overload keeps a failed removal from throwing out of the destructor,
            // which would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
        const std::string& path() const { return m_path; }

    private:
        std::string m_path;
    };

    // Both allocation paths of newBuffer pair with free, not with the delete[] that unique_ptr
    // would use by default.
    struct FreeBuffer {
        void operator()(std::uint8_t* buffer) const { std::free(buffer); }
    };
    using Buffer = std::unique_ptr<std::uint8_t[], FreeBuffer>;

    Buffer newBuffer(std::size_t size, Pages pages)
    {
        // The carrier's own huge-page size, so that the floor's buffer lies as its store does.
        constexpr std::size_t hugePage = files::hugePageSize;
        if (pages == Pages::ordinary)
            return Buffer(static_cast<std::uint8_t*>(std::malloc(size)));
        // Rounds up to whole huge pages: one byte more than a page gives two pages.
        const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
        Buffer buffer(static_cast<std::uint8_t*>(std::aligned_alloc(hugePage, rounded)));
        ::madvise(buffer.get(), rounded, MADV_HUGEPAGE);
        return buffer;
    }

}

void fillWriteSync(const std::string& path, std::uint64_t size, Pages pages)
{
    const Buffer buffer = newBuffer(size, pages);
    std::memset(buffer.get(), 0xFF, size);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("Cannot create", path);
    // write may accept fewer bytes than asked, so the rest is offered again from done on.
    for (std::uint64_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, buffer.get() + done, size - done);
        if (written <= 0)
            fail("Cannot write", path);
        done += std::uint64_t(written);
    }
    if (::fsync(fd) != 0)
        fail("Cannot sync", path);
    ::close(fd);
}

std::uint64_t readWhole(const std::string& path, Pages pages)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("Cannot open", path);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const Buffer buffer = newBuffer(std::size_t(size), pages);
    std::uint64_t done = 0;
    while (done < std::uint64_t(size)) {
        const ssize_t got = ::pread(fd, buffer.get() + done, std::size_t(size) - done, off_t(done));
        if (got < 0)
            fail("Cannot read", path);
        // The file ended before the size measured above; the caller sees the shorter count.
        if (got == 0)
            break;
        done += std::uint64_t(got);
    }
    ::close(fd);
    return done;
}

std::size_t readRedBytes(const std::string& path, std::uint64_t offset, std::size_t pixels)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("Cannot open", path);
    // 262,144 pixels, or 786,432 bytes, a piece: 300,000 pixels are read as 262,144 and then
    // 37,856.
    constexpr std::size_t piecePixels = std::size_t(1) << 18;
    std::vector<std::uint8_t> piece(piecePixels * 3);
    std::string red;
    red.reserve(pixels);
    for (std::size_t done = 0; done < pixels;) {
        const std::size_t want = std::min(piecePixels, pixels - done) * 3;
        const ssize_t got = ::pread(fd, piece.data(), want, off_t(offset + done * 3));
        // The signed cast matters: compared as unsigned, a result of -1 would pass for a full
        // read.
        if (got < ssize_t(want))
            fail("Cannot read", path);
        // Pixels are stored blue, green, red, so red is every third byte, starting at index 2.
        for (std::size_t at = 2; at < want; at += 3)
            red.push_back(char(piece[at]));
        done += want / 3;
    }
    ::close(fd);
    return red.size();
}

const std::string& benchFolder()
{
    // Made at the first call, so a run that never asks for it creates no folder.
    static const Folder folder;
    return folder.path();
}

}
