#pragma once

#include "platform/Bitmap.h"

#include <optional>

namespace carrier {

/// The holder of a view's carrier, the role of the window's hidden image. The carrier is absent
/// until a command first writes to it, which makes a fresh white one of the holder's size, or
/// until a load replaces it.
class CarrierImage {
public:
    CarrierImage(int freshWidth, int freshHeight) : m_freshWidth(freshWidth), m_freshHeight(freshHeight) { }

    bool isPresent() const { return m_carrier.has_value(); }
    platform::Bitmap* carrier() { return m_carrier ? &*m_carrier : nullptr; }

    /// The carrier to write to, made fresh if there is none.
    platform::Bitmap& forWriting()
    {
        if (!m_carrier)
            m_carrier = platform::Bitmap::white(m_freshWidth, m_freshHeight);
        return *m_carrier;
    }
    void replace(platform::Bitmap carrier) { m_carrier = std::move(carrier); }

    int freshWidth() const { return m_freshWidth; }
    int freshHeight() const { return m_freshHeight; }

private:
    int m_freshWidth;
    int m_freshHeight;
    std::optional<platform::Bitmap> m_carrier;
};

}
