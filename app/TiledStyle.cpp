#include "TiledStyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>
#include <vector>

namespace app {

namespace {

    // A tile's side in the device's pixels. The pool takes a fill of more than 95 spans, a span
    // being a run of pixels in one row: within a tile of 95, a rectangle fills a span a row and
    // an antialiased line a span a pixel, and the controls' rounded corners, a few spans a row,
    // lie in rows less than 32 high.
    constexpr int tileSide = 95;

    // Paints the area as `paint` paints it on the painter, a tile at a time; false, with nothing
    // painted, where the painter is not one whose painting a tile repeats exactly.
    template<typename Paint>
    bool paintedInTiles(QPainter* painter, const QRect& area, const Paint& paint)
    {
        QPaintEngine* engine = painter->paintEngine();
        QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image || painter->hasClipping()
            || painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver
            || !painter->worldTransform().isIdentity() || area.isEmpty())
            return false;
        // The device's pixels for the painter's, a whole number of them for each.
        const QTransform toDevice = painter->deviceTransform();
        const qreal scale = toDevice.m11();
        if (toDevice.type() > QTransform::TxScale || toDevice.m22() != scale || scale < 1
            || scale != std::floor(scale) || toDevice.dx() != std::floor(toDevice.dx())
            || toDevice.dy() != std::floor(toDevice.dy()))
            return false;
        const QImage& target = *static_cast<const QImage*>(device);
        if (!target.rect().contains(toDevice.mapRect(area)))
            return false;

        const int side = std::max(1, tileSide / static_cast<int>(scale));
        std::vector<std::pair<QPoint, QImage>> tiles;
        for (int top = area.top(); top <= area.bottom(); top += side) {
            for (int left = area.left(); left <= area.right(); left += side) {
                const QRect place = QRect(left, top, side, side) & area;
                QImage tile = target.copy(toDevice.mapRect(place));
                tile.setDevicePixelRatio(scale);
                QPainter tilePainter(&tile);
                tilePainter.setRenderHints(painter->renderHints());
                tilePainter.setPen(painter->pen());
                tilePainter.setBrush(painter->brush());
                tilePainter.setBrushOrigin(painter->brushOrigin());
                tilePainter.setFont(painter->font());
                tilePainter.setBackground(painter->background());
                tilePainter.setBackgroundMode(painter->backgroundMode());
                tilePainter.setLayoutDirection(painter->layoutDirection());
                tilePainter.translate(-place.topLeft());
                paint(&tilePainter);
                tilePainter.end();
                tiles.emplace_back(place.topLeft(), std::move(tile));
            }
        }
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        for (const auto& [place, tile] : tiles)
            painter->drawImage(place, tile);
        painter->restore();
        return true;
    }

}

TiledStyle::TiledStyle(QStyle* fusion) : QProxyStyle(fusion) { setParent(QCoreApplication::instance()); }

void TiledStyle::paintInTiles(QWidget* control)
{
    // One copy of Fusion for the application, made on first use and kept with it; the
    // application's own stays as it is.
    static TiledStyle* const tiled = []() -> TiledStyle* {
        const QString name = QApplication::style()->name();
        if (name.compare("fusion", Qt::CaseInsensitive) != 0)
            return nullptr;
        QStyle* fusion = QStyleFactory::create(name);
        return fusion ? new TiledStyle(fusion) : nullptr;
    }();
    if (tiled)
        control->setStyle(tiled);
}

void TiledStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // A progress bar's text is laid out for the widget's screen, not for an image.
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element == CE_ProgressBar && bar && !bar->textVisible
        && paintedInTiles(painter, option->rect,
            [&](QPainter* tile) { QProxyStyle::drawControl(element, option, tile, widget); }))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TiledStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar && paintedInTiles(painter, option->rect, [&](QPainter* tile) {
            QProxyStyle::drawComplexControl(control, option, tile, widget);
        }))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

}
