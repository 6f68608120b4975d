#pragma once

#include <QProxyStyle>

namespace app {

/// Qt's Fusion style, painting a scroll bar or a progress bar a tile at a time.
///
/// Qt's raster engine hands a fill of more than 95 rows or pixels to a pool of threads and waits
/// for them; the pool starts its threads at the first such fill, and waking them for each fill
/// costs more than the control takes to paint. A scroll bar of the window's fields took 0.5 to
/// 0.8 ms to paint, against 0.1 ms on one thread, and the window's first paint waited 1.3 ms for
/// the pool. In tiles of at most 95 by 95 pixels every fill stays on the painting thread.
///
/// Each tile is painted on an image of its own that starts as the pixels beneath it, with the
/// painter's state, and then copied into place: every pixel is painted by the same steps on the
/// same pixels as before, and the control looks the same, whatever clip the style sets itself.
/// Where that cannot be done exactly (a painter that is not on an image, is turned or clipped,
/// or paints half-transparent), the control is painted as Fusion paints it.
class TiledStyle : public QProxyStyle {
public:
    /// Paints the control in tiles from now on, where the application's style is Fusion.
    static void paintInTiles(QWidget* control);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

private:
    explicit TiledStyle(QStyle* fusion);
};

}
