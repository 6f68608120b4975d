#pragma once

#include "TextCharacters.h"
#include "picture/Bitmap.h"
#include "picture/BmpReader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace carrier {

/// The holder of a view's carrier, the role of the window's hidden image. The carrier is absent
/// until a command first writes to it, which makes a fresh white one of the holder's size, or
/// until a load replaces it.
class CarrierImage {
public:
    /// How the holder reads a carrier file: by default the whole picture, which the next encode
    /// writes onto. A holder that only reads takes a TextLoader instead.
    using Loader = std::function<picture::Bitmap(const std::string& path, files::Links links)>;

    /// How a holder that only reads a carrier's text reads it, without keeping a carrier.
    using TextLoader
        = std::function<std::unique_ptr<TextCharacters>(const std::string& path, files::Links links)>;

    /// A fresh carrier is width by height pixels.
    CarrierImage(int width, int height, Loader loader = picture::loadBmpFile)
        : m_freshWidth(width)
        , m_freshHeight(height)
        , m_loader(std::move(loader))
    {
    }
    /// A holder for reading alone (loadTextCharacters): a load of its text keeps no carrier.
    CarrierImage(int width, int height, TextLoader textLoader)
        : m_freshWidth(width)
        , m_freshHeight(height)
        , m_loader(picture::loadBmpFile)
        , m_textLoader(std::move(textLoader))
    {
    }

    bool isPresent() const { return m_carrier.has_value(); }
    picture::Bitmap* carrier() { return m_carrier ? &*m_carrier : nullptr; }

    /// The carrier to write to, made fresh if there is none.
    picture::Bitmap& forWriting()
    {
        if (!m_carrier)
            m_carrier = picture::Bitmap::white(m_freshWidth, m_freshHeight);
        return *m_carrier;
    }
    void replace(picture::Bitmap carrier) { m_carrier = std::move(carrier); }
    /// Replaces the carrier with the one in the file, if it can be read.
    void load(const std::string& path, files::Links links) { m_carrier = m_loader(path, links); }
    /// The text of the carrier in the file: read by the holder's text loader where it has one,
    /// else from the carrier loaded whole, which replaces the holder's.
    std::unique_ptr<TextCharacters> loadText(const std::string& path, files::Links links)
    {
        if (m_textLoader)
            return m_textLoader(path, links);
        load(path, links);
        return charactersOf(*m_carrier);
    }

    int freshWidth() const { return m_freshWidth; }
    int freshHeight() const { return m_freshHeight; }

private:
    int m_freshWidth;
    int m_freshHeight;
    Loader m_loader;
    TextLoader m_textLoader;
    std::optional<picture::Bitmap> m_carrier;
};

}
