// A long carrier's data row, inflated on threads side by side. encode ends the compressed
// stream's blocks at a byte boundary after each piece of the first two rows and empties its
// window there (a full flush), and ends the chunk with it. A piece read from there by a fresh
// inflate that needs nothing before it, and ends at such a boundary, gives what the read in order
// gives from the same bytes, and meets nothing that read refuses. So where every piece before
// the one that holds the row's last byte is sound in that way, the file is read here: that last
// piece by the read in order itself, started afresh at its first chunk, since what libpng decides
// there depends on where the row ends. Anything else, a damaged file included, is read in order,
// which refuses it in libpng's words.

#include "PngRowInPieces.h"

#include "PictureMessages.h"
#include "PngFormat.h"
#include "ZlibInflater.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace picture {

namespace {

    constexpr std::size_t piece = png::independentPiece;
    // A file of more chunks before the row's last piece is read in order, and so is one whose
    // pieces have chunks longer than encode writes: those would cost memory on every thread.
    constexpr std::size_t mostChunks = std::size_t(1) << 16;
    constexpr std::uint32_t longestChunk = png::pixelPiece;
    constexpr std::uint8_t noFilter = 0;
    constexpr std::uint8_t filterCount = 5;
    // zlib's data_type where inflate stopped at the end of a block, at a byte boundary, and the
    // block was not the stream's last.
    constexpr int atBlockEnd = 128;

    // The row's pieces are inflated again, as it is read, faster than it is shown by this many
    // threads; each holds a piece, and another as read.
    constexpr unsigned rowThreads = 6;

    unsigned threadCount() { return std::clamp(std::thread::hardware_concurrency(), 2U, 12U); }

    // The stream up to the piece that holds the row's last byte: the chunks of each piece
    // before it, the last of which ends in a full flush, and that piece's first chunk.
    struct Pieces {
        std::vector<std::vector<PngChunk>> whole;
        PngChunk last;
    };

    std::optional<Pieces> findPieces(
        const PngChunkWalker& walker, const PngRowStart& start, std::size_t wholeCount)
    {
        Pieces pieces;
        pieces.whole.emplace_back();
        std::size_t chunks = 0;
        for (PngChunk chunk = start.firstChunk;; chunk = walker.header(chunk.end(), start.pixelChunkLimit)) {
            if (!chunk.isPixelChunk() || chunk.length > longestChunk || ++chunks > mostChunks)
                return std::nullopt;
            pieces.whole.back().push_back(chunk);
            std::array<std::uint8_t, png::fullFlushMark.size()> tail {};
            if (chunk.length < tail.size()
                || walker.source().readAt(
                       chunk.dataAt() + chunk.length - tail.size(), tail.data(), tail.size())
                    != tail.size()
                || tail != png::fullFlushMark)
                continue;
            if (pieces.whole.size() == wholeCount) {
                pieces.last = walker.header(chunk.end(), start.pixelChunkLimit);
                if (!pieces.last.isPixelChunk())
                    return std::nullopt;
                return pieces;
            }
            pieces.whole.emplace_back();
        }
    }

    // What a thread needs for a piece: a chunk's bytes as read, and a window for what it
    // inflates where that is not kept.
    struct Scratch {
        std::vector<std::uint8_t> chunk;
        std::vector<std::uint8_t> out = std::vector<std::uint8_t>(std::size_t(1) << 15);
    };

    class Reading {
    public:
        Reading(
            const ByteSource& source, const std::string& name, const PngRowStart& start, int y, Pieces pieces)
            : m_walker(source, name)
            , m_start(start)
            , m_y(y)
            , m_pieces(std::move(pieces))
        {
        }

        const PngRowStart& start() const { return m_start; }
        const std::string& name() const { return m_walker.name(); }
        std::size_t lastPiece() const { return m_pieces.whole.size(); }
        // Where row y's pixels start in the decompressed stream.
        std::uint64_t rowFirst() const { return std::uint64_t(m_y) * m_start.stride() + 1; }

        // Inflates whole piece k, into kept where given, which holds a piece; false unless it
        // is sound as encode writes it: the piece starts afresh, holds a piece's bytes, ends at a
        // block's end, and the filter bytes of the rows it starts are a carrier's. A chunk whose
        // CRC does not match is refused.
        bool inflateWhole(std::size_t k, Scratch& scratch, std::uint8_t* kept = nullptr) const
        {
            const bool streamStart = k == 0;
            ZlibInflater inflater(streamStart ? 0 : -MAX_WBITS);
            z_stream& stream = inflater.stream();
            if (streamStart)
                inflateValidate(&stream, 0);
            const std::uint64_t first = std::uint64_t(k) * piece;
            std::size_t given = 0; // the piece's bytes that inflate has put out
            std::uint8_t past = 0; // where a byte beyond the piece goes
            std::uint8_t* window = nullptr;
            // Takes what inflate has put in the window since it was last taken: false where that
            // goes past the piece, or holds a filter byte that is not a carrier's.
            const auto take = [&] {
                const auto size = std::size_t(stream.next_out - window);
                const std::uint64_t at = first + given;
                given += size;
                window = stream.next_out;
                return given <= piece && filtersSound(at, window - size, size);
            };
            // The next window, once one is full.
            const auto renew = [&] {
                window = given >= piece ? &past : kept ? kept + given : scratch.out.data();
                stream.next_out = window;
                stream.avail_out = uInt(given >= piece ? 1
                        : kept                         ? piece - given
                                                       : std::min(scratch.out.size(), piece - given));
            };
            renew();
            bool headerSeen = !streamStart;
            for (const PngChunk& chunk : m_pieces.whole[k]) {
                if (!m_walker.checkCrc(chunk, scratch.chunk))
                    return false;
                stream.next_in = scratch.chunk.data() + 4;
                stream.avail_in = chunk.length;
                // A window of 32 KiB, as the fresh pieces have.
                if (!headerSeen && chunk.length > 0) {
                    if ((*stream.next_in >> 4) != 7)
                        return false;
                    headerSeen = true;
                }
                while (stream.avail_in > 0) {
                    if (inflate(&stream, Z_BLOCK) != Z_OK)
                        return false;
                    if (stream.avail_out == 0) {
                        if (!take())
                            return false;
                        renew();
                    }
                }
            }
            return take() && given == piece && stream.data_type == atBlockEnd;
        }

        // Row y read in order from the first chunk of its last piece on, to its end: into
        // bytes, where given, the row's bytes from that piece or from the row's start, whichever
        // is later. False where row y is filtered; refused as the read in order refuses it.
        bool readLastPiece(std::vector<std::uint8_t>* bytes) const
        {
            const PngFreshStart from { m_pieces.last, std::uint64_t(lastPiece()) * piece };
            PngInflatedRow row(m_walker.source(), m_walker.name(), m_start, m_y, from);
            if (!row.startRow(m_y) || !row.filteredByNothing())
                return false;
            if (bytes) {
                bytes->resize(std::size_t(row.rowBytesLeft()));
                row.readBytes(bytes->data(), bytes->size());
            }
            row.finish();
            return true;
        }

    private:
        // The filter bytes of the rows up to y that start among size bytes at `at` in the
        // stream: the rows before y any of libpng's, row y none, as encode writes it and the
        // pieces read it.
        bool filtersSound(std::uint64_t at, const std::uint8_t* bytes, std::size_t size) const
        {
            const std::uint64_t stride = m_start.stride();
            for (std::uint64_t row = (at + stride - 1) / stride; row <= std::uint64_t(m_y); ++row) {
                const std::uint64_t filterAt = row * stride;
                if (filterAt >= at + size)
                    break;
                const std::uint8_t filter = bytes[filterAt - at];
                if (row < std::uint64_t(m_y) ? filter >= filterCount : filter != noFilter)
                    return false;
            }
            return true;
        }

        PngChunkWalker m_walker;
        PngRowStart m_start;
        int m_y;
        Pieces m_pieces;
    };

    // Whether task(k, scratch) is true for every k below count, run on up to `threads`
    // threads, the caller's one of them; the first false or failure ends the others'.
    template<typename Task>
    bool allTrue(std::size_t count, unsigned threads, const Task& task)
    {
        std::atomic<std::size_t> next { 0 };
        std::atomic<bool> sound { true };
        const auto work = [&] {
            Scratch scratch;
            while (sound) {
                const std::size_t k = next++;
                if (k >= count)
                    return;
                bool done = false;
                try {
                    done = task(k, scratch);
                } catch (...) {
                }
                if (!done)
                    sound = false;
            }
        };
        std::vector<std::thread> helpers;
        try {
            while (helpers.size() + 1 < std::min<std::size_t>(threads, count))
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads do the same work.
        }
        try {
            work();
        } catch (...) {
            sound = false;
        }
        for (std::thread& helper : helpers)
            helper.join();
        return sound;
    }

    // The row's bytes, piece by piece in order, inflated again on threads a few pieces ahead of
    // the reader. The file was found sound; a piece that is not sound now, or refused, tells
    // that it changed since, and fails the read of that piece.
    class RowInPieces final : public PngRowStream {
    public:
        RowInPieces(std::unique_ptr<Reading> reading, unsigned threads)
            : m_reading(std::move(reading))
            , m_format(pngSampleFormat(m_reading->start().bytesPerPixel))
            , m_firstPiece(std::size_t(m_reading->rowFirst() / piece))
            , m_slots(m_reading->lastPiece() + 1 - m_firstPiece)
            , m_ahead(threads + 2)
            , m_rowLeft(m_reading->start().rowBytes())
        {
            // Fewer threads do the same work; with none, the file is read in order.
            try {
                for (unsigned i = 0; i < std::min<std::size_t>(threads, m_slots.size()); ++i)
                    m_workers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                if (m_workers.empty())
                    throw;
            }
        }
        ~RowInPieces() override { stop(); }
        RowInPieces(const RowInPieces&) = delete;
        RowInPieces& operator=(const RowInPieces&) = delete;

        int width() const override { return int(m_reading->start().width); }
        const Bitmap::Format& format() const override { return m_format; }
        const Palette* palette() const override { return m_reading->start().paletteOrNone(); }
        bool decidedWhenOpened() const override { return true; }

        void read(std::uint8_t* pixels, std::size_t count) override
        {
            std::uint64_t bytes = std::uint64_t(count) * bytesPerPixel();
            if (bytes > m_rowLeft)
                throw std::out_of_range("PNG row stream: pixels past the end of the row");
            m_rowLeft -= bytes;
            while (bytes > 0) {
                if (m_at == m_current.size())
                    takeNext();
                const auto n = std::size_t(std::min<std::uint64_t>(bytes, m_current.size() - m_at));
                std::memcpy(pixels, m_current.data() + m_at, n);
                pixels += n;
                m_at += n;
                bytes -= n;
            }
        }

        // Everything was decided before the first read; what is still being inflated is not
        // wanted.
        void finish() override { stop(); }

    private:
        struct Slot {
            std::vector<std::uint8_t> bytes;
            std::size_t from = 0;
            std::exception_ptr failure;
            bool done = false;
        };

        // The bytes of piece m_firstPiece + i, and where the row's start among them.
        std::vector<std::uint8_t> inflateSlot(std::size_t i, Scratch& scratch, std::size_t& from) const
        {
            const std::size_t k = m_firstPiece + i;
            std::vector<std::uint8_t> bytes;
            from = 0;
            if (k == m_reading->lastPiece()) {
                if (!m_reading->readLastPiece(&bytes))
                    changed();
                return bytes;
            }
            bytes.resize(piece);
            if (!m_reading->inflateWhole(k, scratch, bytes.data()))
                changed();
            const std::uint64_t first = std::uint64_t(k) * piece;
            from = std::size_t(std::max(first, m_reading->rowFirst()) - first);
            return bytes;
        }

        [[noreturn]] void changed() const { png::refuse(m_reading->name(), messages::changedWhileRead); }

        void work()
        {
            Scratch scratch;
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_changed.wait(lock, [this] {
                    return m_stopping || m_claimed == m_slots.size() || m_claimed < m_taken + m_ahead;
                });
                if (m_stopping || m_claimed == m_slots.size())
                    return;
                const std::size_t i = m_claimed++;
                lock.unlock();
                Slot slot;
                try {
                    slot.bytes = inflateSlot(i, scratch, slot.from);
                } catch (...) {
                    slot.failure = std::current_exception();
                }
                slot.done = true;
                lock.lock();
                m_slots[i] = std::move(slot);
                m_changed.notify_all();
            }
        }

        void takeNext()
        {
            std::unique_lock lock(m_mutex);
            if (m_taken == m_slots.size())
                throw std::logic_error("PNG row stream: no piece left");
            m_changed.wait(lock, [this] { return m_slots[m_taken].done; });
            Slot slot = std::move(m_slots[m_taken]);
            ++m_taken;
            lock.unlock();
            m_changed.notify_all();
            if (slot.failure)
                std::rethrow_exception(slot.failure);
            m_current = std::move(slot.bytes);
            m_at = slot.from;
        }

        void stop()
        {
            {
                const std::lock_guard lock(m_mutex);
                m_stopping = true;
            }
            m_changed.notify_all();
            for (std::thread& worker : m_workers)
                if (worker.joinable())
                    worker.join();
        }

        std::unique_ptr<Reading> m_reading;
        Bitmap::Format m_format;
        std::size_t m_firstPiece;
        std::vector<Slot> m_slots;
        std::size_t m_ahead;
        std::uint64_t m_rowLeft;
        std::vector<std::uint8_t> m_current;
        std::size_t m_at = 0;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::size_t m_claimed = 0;
        std::size_t m_taken = 0;
        bool m_stopping = false;
        std::vector<std::thread> m_workers;
    };

}

std::unique_ptr<PngRowStream> openPngRowInPieces(
    const ByteSource& source, const std::string& name, const PngRowStart& start, int y)
{
    // The last row is read on to the stream's end, which the pieces do not reach.
    if (y < 0 || std::uint32_t(y) + 1 >= start.height)
        return nullptr;
    const std::uint64_t rowEnd = std::uint64_t(y + 1) * start.stride();
    const std::size_t wholeCount = std::size_t((rowEnd - 1) / piece);
    if (wholeCount == 0)
        return nullptr;
    std::unique_ptr<Reading> reading;
    try {
        const PngChunkWalker walker(source, name);
        std::optional<Pieces> pieces = findPieces(walker, start, wholeCount);
        if (!pieces)
            return nullptr;
        reading = std::make_unique<Reading>(source, name, start, y, std::move(*pieces));
    } catch (const std::exception&) {
        return nullptr;
    }
    const unsigned threads = threadCount();
    const Reading& sound = *reading;
    if (!allTrue(wholeCount + 1, threads, [&sound, wholeCount](std::size_t k, Scratch& scratch) {
            return k == wholeCount ? sound.readLastPiece(nullptr) : sound.inflateWhole(k, scratch);
        }))
        return nullptr;
    try {
        return std::make_unique<RowInPieces>(std::move(reading), std::min(threads, rowThreads));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

}
