#pragma once

#include "base/Error.h"
#include "base/Messages.h"

#include <cerrno>
#include <string>
#include <zlib.h>

namespace picture {

/// zlib's inflate state, ended with its owner. windowBits as inflateInit2 takes it: 0 takes the
/// window's size from the stream's header, as libpng asks, and a negative size reads blocks
/// with no header.
class ZlibInflater {
public:
    explicit ZlibInflater(int windowBits)
    {
        if (inflateInit2(&m_stream, windowBits) != Z_OK)
            throw base::Error(base::messages::systemError(ENOMEM));
    }
    ~ZlibInflater() { inflateEnd(&m_stream); }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    z_stream& stream() { return m_stream; }
    const z_stream& stream() const { return m_stream; }

    /// zlib's words for a failure, or libpng's where zlib gives none.
    static std::string failureWords(const z_stream& stream, int status)
    {
        if (stream.msg)
            return stream.msg;
        switch (status) {
        case Z_NEED_DICT:
            return "missing LZ dictionary";
        case Z_DATA_ERROR:
            return "damaged LZ stream";
        case Z_MEM_ERROR:
            return "insufficient memory";
        case Z_BUF_ERROR:
            return "truncated";
        default:
            return "unexpected zlib return code";
        }
    }

private:
    z_stream m_stream {};
};

}
