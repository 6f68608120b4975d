#pragma once

#include <cstdio>
#include <png.h>

namespace picture {

/// Why a libpng call failed, in the words of its first report. libpng leaves a failing call with
/// longjmp, so this is plain data, kept beside libpng's structures and filled through their error
/// pointer by onLibpngError.
struct LibpngFailure {
    char cause[256] = {};

    /// The first cause reported wins: a read error that libpng then reports as its own keeps the
    /// read's message.
    void note(const char* text)
    {
        if (cause[0] == 0)
            std::snprintf(cause, sizeof cause, "%s", text);
    }
};

/// libpng's error handler for structures whose error pointer is a LibpngFailure.
inline void onLibpngError(png_structp png, png_const_charp message)
{
    static_cast<LibpngFailure*>(png_get_error_ptr(png))->note(message);
    png_longjmp(png, 1);
}

/// Warnings change nothing that is read or written.
inline void onLibpngWarning(png_structp, png_const_charp) { }

}
