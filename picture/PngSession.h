#pragma once

// libpng leaves a failing call with longjmp, which skips C++ destructors, so the functions that
// call it through setjmp hold no object with a destructor: everything they share with libpng's
// callbacks lies in PngReading, and every C++ object (the bitmap, the row table, the session)
// lives in the caller's frame, which longjmp never leaves.

#include "ByteSource.h"
#include "LibpngFailure.h"

#include <cstdint>
#include <png.h>
#include <string>

namespace picture {

/// What a PNG read shares with libpng's callbacks. Plain data only.
struct PngReading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const ByteSource* source = nullptr;
    std::uint64_t offset = 0; // after the last byte libpng has read
    int passes = 1; // of the interlacing
    LibpngFailure failure;
};

/// Owns libpng's structures for one read of a PNG file and sets the limits that hold for every
/// file: the pixel cap, and the memory and the number of chunks other than the pixels'.
class PngSession {
public:
    explicit PngSession(const ByteSource& source);
    ~PngSession();
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;

    PngReading& reading() { return m_reading; }
    png_structp png() const { return m_reading.png; }
    png_infop info() const { return m_reading.info; }

    /// The stream's checksum follows its last row, which a read of the leading rows never
    /// reaches; the chunks' own CRCs are checked.
    void skipStreamChecksum();
    /// Reads the chunks before the pixels, up to the header of the first pixel chunk; refused in
    /// libpng's words where libpng refuses them.
    void readHeaders(const std::string& name);
    /// Refuses a file whose header announces more than its bytes can hold, once the headers are
    /// read: the decoded data that a read of the first `rows` rows (0 for all) needs are checked
    /// against the file's size before anything is allocated for them.
    void refuseOversize(const std::string& name, std::uint32_t rows);
    /// What the compressed stream holds for one row, its filter byte aside.
    std::uint64_t storedRowBytes() const;
    bool recordsTransparency() const;

private:
    PngReading m_reading;
};

}
