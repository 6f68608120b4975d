#include "TextCharacters.h"

#include "CarrierLayout.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace carrier {

namespace {

    class HeldCharacters : public TextCharacters {
    public:
        // The carrier is either held here or lent by the caller.
        HeldCharacters(platform::Bitmap* lent, std::optional<platform::Bitmap> held)
            : m_held(std::move(held))
            , m_carrier(lent ? *lent : *m_held)
            , m_pixels(m_carrier, carrier::capacity(m_carrier))
        {
        }
        std::int32_t length() const override { return getLength(m_carrier); }
        std::int64_t capacity() const override { return carrier::capacity(m_carrier); }
        void read(std::int32_t first, std::span<std::uint8_t> bytes) override
        {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = m_pixels.get(first + std::int32_t(i));
        }

    private:
        std::optional<platform::Bitmap> m_held;
        platform::Bitmap& m_carrier;
        CharacterPixels m_pixels;
    };

    // The data row of an uncompressed file, read from the file a window at a time. A pixel that
    // the file does not hold whole reads as black, as the whole picture's reader leaves it.
    class StoredCharacters : public TextCharacters {
    public:
        StoredCharacters(const platform::ByteSource& source, std::unique_ptr<platform::ByteSource> owned,
            const platform::StoredRow& row, std::int32_t length, std::int64_t capacity,
            std::size_t windowPixels)
            : m_owned(std::move(owned))
            , m_source(source)
            , m_row(row)
            , m_step(std::size_t(row.format.bitsPerPixel / 8))
            , m_length(length)
            , m_capacity(capacity)
            , m_windowPixels(std::max<std::size_t>(windowPixels, 1))
        {
        }
        std::int32_t length() const override { return m_length; }
        std::int64_t capacity() const override { return m_capacity; }
        void read(std::int32_t first, std::span<std::uint8_t> bytes) override
        {
            for (std::size_t done = 0; done < bytes.size();) {
                const std::int64_t k = std::int64_t(first) + std::int64_t(done);
                if (k < m_windowFirst || k >= m_windowFirst + m_windowCount)
                    fillWindow(k);
                const auto from = std::size_t(k - m_windowFirst);
                const std::size_t n = std::min(bytes.size() - done, std::size_t(m_windowCount) - from);
                const std::uint8_t* red = m_window.data() + from * m_step + std::size_t(m_row.format.redByte);
                for (std::size_t i = 0; i < n; ++i)
                    bytes[done + i] = red[i * m_step];
                done += n;
            }
        }

    private:
        // Reads the window that starts at character k, which lies inside the carrier.
        void fillWindow(std::int64_t k)
        {
            m_windowFirst = k;
            m_windowCount = std::min<std::int64_t>(std::int64_t(m_windowPixels), m_capacity - k + 1);
            // Character k is pixel k + 1 of the row.
            const std::uint64_t at = m_row.offset + std::uint64_t(k + 1) * m_step;
            const std::size_t want = std::size_t(m_windowCount) * m_step;
            m_window.resize(want);
            const std::size_t got = at < m_source.size() ? m_source.readAt(at, m_window.data(), want) : 0;
            std::memset(m_window.data() + got, 0, want - got);
        }

        std::unique_ptr<platform::ByteSource> m_owned;
        const platform::ByteSource& m_source;
        platform::StoredRow m_row;
        std::size_t m_step;
        std::int32_t m_length;
        std::int64_t m_capacity;
        std::size_t m_windowPixels;
        std::vector<std::uint8_t> m_window;
        std::int64_t m_windowFirst = 0;
        std::int64_t m_windowCount = 0;
    };

    std::unique_ptr<TextCharacters> readCharacters(const platform::ByteSource& source,
        const std::string& name, std::unique_ptr<platform::ByteSource> owned, std::size_t windowPixels)
    {
        if (platform::pictureFormatOf(source) != platform::PictureFormat::png) {
            const std::optional<platform::StoredRow> row = platform::findStoredBmpRow(source, dataRow);
            if (row) {
                return std::make_unique<StoredCharacters>(source, std::move(owned), *row,
                    readStoredLength(source, name), carrier::capacity(row->width, dataRow + 1), windowPixels);
            }
        }
        return std::make_unique<HeldCharacters>(nullptr, readTextPart(source, name));
    }

}

std::unique_ptr<TextCharacters> charactersOf(platform::Bitmap& carrier)
{
    return std::make_unique<HeldCharacters>(&carrier, std::nullopt);
}

std::unique_ptr<TextCharacters> readTextCharacters(
    const platform::ByteSource& source, const std::string& name, std::size_t windowPixels)
{
    return readCharacters(source, name, nullptr, windowPixels);
}

std::unique_ptr<TextCharacters> loadTextCharacters(const std::string& path, platform::Links links)
{
    auto file = std::make_unique<platform::FileSource>(path, links);
    const platform::ByteSource& source = *file;
    return readCharacters(source, path, std::move(file), defaultWindowPixels);
}

}
