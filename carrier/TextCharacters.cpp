#include "TextCharacters.h"

#include "CarrierLayout.h"
#include "CarrierMessages.h"
#include "base/Error.h"
#include "picture/PictureFile.h"
#include "picture/PictureMessages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace carrier {

namespace {

    // Every step-th byte from red on, one a character.
    void takeRed(const std::uint8_t* red, std::span<std::uint8_t> bytes, std::size_t step)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = red[i * step];
    }

    // The same of pixels of three bytes, as most carriers have, whose red byte is one of the
    // three: eight at a time from three loads of eight bytes, which end two bytes past the eighth
    // red byte and so inside the ninth pixel; the last eight, and a byte order that is not
    // little-endian, a byte at a time.
    void takeRedOfThreeBytePixels(const std::uint8_t* red, std::span<std::uint8_t> bytes)
    {
        std::size_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 9 <= bytes.size(); i += 8) {
                std::uint64_t first = 0;
                std::uint64_t second = 0;
                std::uint64_t third = 0;
                std::memcpy(&first, red + 3 * i, 8);
                std::memcpy(&second, red + 3 * i + 8, 8);
                std::memcpy(&third, red + 3 * i + 16, 8);
                // The red bytes lie at bytes 0, 3 and 6 of the first load, 1, 4 and 7 of the
                // second, 2 and 5 of the third.
                const std::uint64_t eight = (first & 0xFF) | (first >> 24 & 0xFF) << 8
                    | (first >> 48 & 0xFF) << 16 | (second >> 8 & 0xFF) << 24 | (second >> 32 & 0xFF) << 32
                    | (second >> 56 & 0xFF) << 40 | (third >> 16 & 0xFF) << 48 | (third >> 40 & 0xFF) << 56;
                std::memcpy(bytes.data() + i, &eight, 8);
            }
        }
        takeRed(red + 3 * i, bytes.subspan(i), 3);
    }

    // The red of each index of a palette, and the few indices whose red is not the index
    // itself: encode gives a character of byte b the index b, so that its carrier has at most
    // two, white's and the length pixel's.
    struct PaletteReds {
        explicit PaletteReds(const picture::PngRowStream::Palette& palette)
        {
            for (std::size_t i = 0; i < palette.size(); ++i) {
                red[i] = std::uint8_t(palette[i]);
                if (red[i] != i)
                    unlike.push_back(std::uint8_t(i));
            }
        }
        std::array<std::uint8_t, 256> red {};
        std::vector<std::uint8_t> unlike;
    };

    // Each byte's index into a palette as the red of that palette's colour, one a character:
    // where few indices differ from their red, a copy and a pass for each of those, which the
    // compiler does many bytes at a time, else a byte at a time from the table.
    void takePaletteRed(const std::uint8_t* indices, const PaletteReds& reds, std::span<std::uint8_t> bytes)
    {
        constexpr std::size_t fewUnlike = 4;
        if (reds.unlike.size() > fewUnlike) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = reds.red[indices[i]];
            return;
        }
        std::memcpy(bytes.data(), indices, bytes.size());
        for (const std::uint8_t index : reds.unlike) {
            const std::uint8_t red = reds.red[index];
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = indices[i] == index ? red : bytes[i];
        }
    }

    class HeldCharacters : public TextCharacters {
    public:
        // The carrier is either held here, read from a file that holds pixelsHeld of its data
        // row, or lent by the caller.
        HeldCharacters(picture::Bitmap* lent, std::optional<picture::Bitmap> held,
            std::int64_t pixelsHeld = std::numeric_limits<std::int64_t>::max())
            : m_held(std::move(held))
            , m_carrier(lent ? *lent : *m_held)
            , m_pixels(m_carrier, carrier::capacity(m_carrier))
            , m_pixelsHeld(pixelsHeld)
        {
        }
        std::int32_t length() const override { return getLength(m_carrier); }
        std::int64_t capacity() const override { return carrier::capacity(m_carrier); }
        std::int64_t pixelsHeld() const override { return m_pixelsHeld; }
        // The part of the picture that holds the text is read whole before this is made.
        bool checkedBeforeRead() const override { return true; }
        void read(std::int32_t first, std::span<std::uint8_t> bytes) override
        {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = m_pixels.get(first + std::int32_t(i));
        }

    private:
        std::optional<picture::Bitmap> m_held;
        picture::Bitmap& m_carrier;
        CharacterPixels m_pixels;
        std::int64_t m_pixelsHeld;
    };

    // Characters taken from a window of the data row's pixels, which a subclass fills as the
    // reads move along the row. While the command shows one window's characters, a thread of its
    // own fills the next window, so that the decode costs about the longer of the two rather than
    // both; a failure there surfaces when that window is read. The source, which the subclass
    // reads, is owned here where it is owned at all, so that it outlives what the subclass keeps
    // of it.
    class WindowedCharacters : public TextCharacters {
    public:
        WindowedCharacters(const WindowedCharacters&) = delete;
        WindowedCharacters& operator=(const WindowedCharacters&) = delete;

        std::int32_t length() const final { return m_length; }
        std::int64_t capacity() const final { return m_capacity; }
        std::int64_t pixelsHeld() const final { return m_pixelsHeld; }
        void read(std::int32_t first, std::span<std::uint8_t> bytes) final
        {
            for (std::size_t done = 0; done < bytes.size();) {
                const std::int64_t k = std::int64_t(first) + std::int64_t(done);
                if (k < m_windowFirst || k >= m_windowFirst + m_windowCount)
                    takeWindow(k);
                const auto from = std::size_t(k - m_windowFirst);
                const std::size_t n = std::min(bytes.size() - done, std::size_t(m_windowCount) - from);
                std::memcpy(bytes.data() + done, m_window.reds.data() + from, n);
                done += n;
            }
        }

    protected:
        // A window's pixels are laid out as format says, or, where the picture has a palette,
        // are an index byte each.
        WindowedCharacters(const picture::ByteSource& source, std::unique_ptr<picture::ByteSource> owned,
            const picture::Bitmap::Format& format, const picture::PngRowStream::Palette* palette,
            std::int32_t length, std::int64_t capacity, std::int64_t pixelsHeld, std::size_t windowPixels)
            : m_owned(std::move(owned))
            , m_source(source)
            , m_step(palette ? 1 : std::size_t(format.bitsPerPixel / 8))
            , m_redByte(palette ? 0 : std::size_t(format.redByte))
            , m_length(length)
            , m_capacity(capacity)
            , m_pixelsHeld(pixelsHeld)
            , m_windowPixels(std::max<std::size_t>(windowPixels, 1))
        {
            if (palette)
                m_redOfIndex.emplace(*palette);
        }

        // How many characters the window that starts at character k holds.
        std::int64_t windowCount(std::int64_t k) const
        {
            return std::min<std::int64_t>(std::int64_t(m_windowPixels), m_capacity - k + 1);
        }
        // Fills window with the pixels of the window that starts at character k, which lies
        // inside the carrier: on the command's thread or on the thread that fills the next
        // window, never on both at once.
        virtual void fillWindow(std::vector<std::uint8_t>& window, std::int64_t k) = 0;

        const picture::ByteSource& source() const { return m_source; }
        std::size_t step() const { return m_step; }

        // The first character of the window the thread has filled, once it has; rethrows what
        // it met. Nothing where it was given no window.
        std::optional<std::int64_t> takeAhead()
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_asked || m_done; });
            if (!m_done)
                return std::nullopt;
            const std::int64_t first = *std::exchange(m_asked, std::nullopt);
            m_done = false;
            if (m_failure)
                std::rethrow_exception(std::exchange(m_failure, nullptr));
            return first;
        }

        // Stops the thread, which calls the subclass: each subclass's destructor stops it first.
        void stopAhead()
        {
            if (!m_worker.joinable())
                return;
            {
                const std::lock_guard lock(m_mutex);
                m_stopping = true;
            }
            m_changed.notify_all();
            m_worker.join();
        }

    private:
        // Takes the window that the thread has filled, where it is the one asked for, and has
        // the thread start on the window after it.
        void takeWindow(std::int64_t k)
        {
            if (std::optional<std::int64_t> ahead = takeAhead(); ahead && *ahead == k)
                std::swap(m_window, m_spare);
            else
                fill(m_window, k);
            m_windowFirst = k;
            m_windowCount = windowCount(k);
            if (const std::int64_t next = k + m_windowCount; next <= m_capacity)
                askAhead(next);
        }

        // A window's pixels, and their red bytes, one a character, which the thread takes too.
        struct Window {
            std::vector<std::uint8_t> pixels;
            std::vector<std::uint8_t> reds;
        };

        void fill(Window& window, std::int64_t k)
        {
            fillWindow(window.pixels, k);
            window.reds.resize(std::size_t(windowCount(k)));
            const std::uint8_t* red = window.pixels.data() + m_redByte;
            if (m_redOfIndex)
                takePaletteRed(red, *m_redOfIndex, window.reds);
            else if (m_step == 3)
                takeRedOfThreeBytePixels(red, window.reds);
            else
                takeRed(red, window.reds, m_step);
        }

        // The thread's part: while it fills, only it touches the spare window and what the
        // subclass fills from.
        void askAhead(std::int64_t k)
        {
            {
                const std::lock_guard lock(m_mutex);
                m_asked = k;
            }
            if (m_worker.joinable())
                m_changed.notify_all();
            else
                m_worker = std::thread([this] { fillAhead(); });
        }

        void fillAhead()
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_changed.wait(lock, [this] { return m_stopping || (m_asked && !m_done); });
                if (m_stopping)
                    return;
                const std::int64_t k = *m_asked;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    fill(m_spare, k);
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                m_failure = failure;
                m_done = true;
                m_changed.notify_all();
            }
        }

        std::unique_ptr<picture::ByteSource> m_owned;
        const picture::ByteSource& m_source;
        std::size_t m_step;
        std::size_t m_redByte;
        std::optional<PaletteReds> m_redOfIndex; // of a palette's indices
        std::int32_t m_length;
        std::int64_t m_capacity;
        std::int64_t m_pixelsHeld;
        std::size_t m_windowPixels;
        Window m_window;
        std::int64_t m_windowFirst = 0;
        std::int64_t m_windowCount = 0;
        // The next window, which the thread fills into the spare one.
        Window m_spare;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::optional<std::int64_t> m_asked;
        bool m_done = false;
        bool m_stopping = false;
        std::exception_ptr m_failure;
        std::thread m_worker;
    };

    // The data row of an uncompressed file, read from the file a window at a time. A pixel that
    // the file does not hold whole reads as black, as the whole picture's reader leaves it.
    class StoredCharacters final : public WindowedCharacters {
    public:
        StoredCharacters(const picture::ByteSource& source, std::unique_ptr<picture::ByteSource> owned,
            const picture::StoredRow& row, std::int32_t length, std::int64_t capacity,
            std::size_t windowPixels)
            : WindowedCharacters(source, std::move(owned), row.format, nullptr, length, capacity,
                picture::heldPixelsOfBmpRow(source, dataRow), windowPixels)
            , m_offset(row.offset)
        {
        }
        ~StoredCharacters() override { stopAhead(); }
        // Its headers, and how much of the row the file holds, are read before this is made; a
        // pixel is a pixel whatever its bytes.
        bool checkedBeforeRead() const override { return true; }
        StoredCharacters(const StoredCharacters&) = delete;
        StoredCharacters& operator=(const StoredCharacters&) = delete;

    private:
        void fillWindow(std::vector<std::uint8_t>& window, std::int64_t k) override
        {
            const std::uint64_t at = m_offset + std::uint64_t(characterX(k)) * step();
            const std::size_t want = std::size_t(windowCount(k)) * step();
            window.resize(want);
            const std::size_t got = at < source().size() ? source().readAt(at, window.data(), want) : 0;
            std::memset(window.data() + got, 0, want - got);
        }

        std::uint64_t m_offset;
    };

    // The data row of a PNG file, inflated a window at a time as the characters are read in
    // order. A read of earlier characters starts the row again.
    class StreamedCharacters final : public WindowedCharacters {
    public:
        StreamedCharacters(const picture::ByteSource& source, std::unique_ptr<picture::ByteSource> owned,
            std::string name, std::unique_ptr<picture::PngRowStream> row, std::size_t windowPixels)
            : WindowedCharacters(source, std::move(owned), row->format(), row->palette(), readLength(*row),
                carrier::capacity(row->width(), dataRow + 1), row->width(), windowPixels)
            , m_name(std::move(name))
            , m_row(std::move(row))
            , m_decidedWhenOpened(m_row->decidedWhenOpened())
        {
        }
        ~StreamedCharacters() override { stopAhead(); }
        // A long carrier that encode wrote was checked to the end of its data row as it opened.
        bool checkedBeforeRead() const override { return m_decidedWhenOpened; }
        StreamedCharacters(const StreamedCharacters&) = delete;
        StreamedCharacters& operator=(const StreamedCharacters&) = delete;

        // The window the thread inflates, if any, lies in the row too; then the rest of the row.
        void finish() override
        {
            takeAhead();
            m_row->finish();
        }

    private:
        void fillWindow(std::vector<std::uint8_t>& window, std::int64_t k) override
        {
            if (k < m_next) {
                std::unique_ptr<picture::PngRowStream> again = picture::openPngRow(source(), m_name, dataRow);
                // The windows are laid out for the row first read.
                if (!again || !sameLayout(*again, *m_row))
                    throw base::Error(picture::messages::unreadablePicture(
                        "PNG", m_name, picture::messages::changedWhileRead));
                m_row = std::move(again);
                readLength(*m_row);
                m_next = 1;
            }
            inflateWindow(window, k);
        }

        static bool sameLayout(const picture::PngRowStream& one, const picture::PngRowStream& other)
        {
            const bool samePalette = one.palette() && other.palette() ? *one.palette() == *other.palette()
                                                                      : one.palette() == other.palette();
            return one.width() == other.width() && one.bytesPerPixel() == other.bytesPerPixel()
                && one.format().redByte == other.format().redByte && samePalette;
        }

        // Inflates the window that starts at character k into window, passing over the
        // characters before it.
        void inflateWindow(std::vector<std::uint8_t>& window, std::int64_t k)
        {
            const std::int64_t count = windowCount(k);
            window.resize(std::size_t(count) * step());
            while (m_next < k) {
                const std::int64_t skipped = std::min<std::int64_t>(k - m_next, count);
                m_row->read(window.data(), std::size_t(skipped));
                m_next += skipped;
            }
            m_row->read(window.data(), std::size_t(count));
            m_next = k + count;
        }

        std::string m_name;
        std::unique_ptr<picture::PngRowStream> m_row;
        bool m_decidedWhenOpened;
        std::int64_t m_next = 1; // the character the row stream is at
    };

    std::unique_ptr<TextCharacters> readCharacters(const picture::ByteSource& source, const std::string& name,
        std::unique_ptr<picture::ByteSource> owned, std::size_t windowPixels)
    {
        if (picture::pictureFormatOf(source) == picture::PictureFormat::png) {
            std::unique_ptr<picture::PngRowStream> row = picture::openPngRow(source, name, dataRow);
            if (row) {
                return std::make_unique<StreamedCharacters>(
                    source, std::move(owned), name, std::move(row), windowPixels);
            }
        } else {
            const std::optional<picture::StoredRow> row = picture::findStoredBmpRow(source, dataRow);
            if (row) {
                return std::make_unique<StoredCharacters>(source, std::move(owned), *row,
                    readStoredLength(source, name), carrier::capacity(row->width, dataRow + 1), windowPixels);
            }
        }
        picture::Bitmap part = readTextPart(source, name);
        return std::make_unique<HeldCharacters>(nullptr, std::move(part), pixelsHeldInDataRow(source));
    }

}

std::unique_ptr<TextCharacters> charactersOf(picture::Bitmap& carrier)
{
    return std::make_unique<HeldCharacters>(&carrier, std::nullopt);
}

std::unique_ptr<TextCharacters> readTextCharacters(
    const picture::ByteSource& source, const std::string& name, std::size_t windowPixels)
{
    return readCharacters(source, name, nullptr, windowPixels);
}

std::unique_ptr<TextCharacters> loadTextCharacters(const std::string& path, files::Links links)
{
    auto file = std::make_unique<picture::FileSource>(path, links);
    const picture::ByteSource& source = *file;
    return readCharacters(source, path, std::move(file), defaultWindowPixels);
}

}
