/*
 * Splits a logical point into a whole device pixel and a fraction rounded to eighths. It also
 * draws images or pixmaps with their top-left at a device point, with the world transform cleared,
 * so the caller's scaling or rotation does not resample them.
 */
#include "UI/Kit/PixelPlace.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <type_traits>

namespace velquist {

namespace {

template <typename Picture> void drawAt(QPainter& painter, const QPointF& at, const Picture& picture)
{
    painter.save();
    // With the world transform cleared, deviceTransform is left with only the device's own
    // mapping. Its inverse turns the device point back into the painter's coordinates. save and
    // restore give the caller its transform back.
    painter.setWorldTransform(QTransform());
    if constexpr (std::is_same_v<Picture, QImage>)
        painter.drawImage(painter.deviceTransform().inverted().map(at), picture);
    else
        painter.drawPixmap(painter.deviceTransform().inverted().map(at), picture);
    painter.restore();
}

} // namespace

PixelPlace PixelPlace::of(const QPainter& painter, const QPointF& logical)
{
    const QPointF device = painter.deviceTransform().map(logical);
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    // A device x of 10.37 gives a whole pixel of 10 and a fraction of round(2.96) / 8 = 0.375.
    return {whole, QPointF(std::round((device.x() - whole.x()) * 8) / 8,
                           std::round((device.y() - whole.y()) * 8) / 8)};
}

void PixelPlace::draw(QPainter& painter, const QPointF& at, const QImage& picture)
{
    drawAt(painter, at, picture);
}

void PixelPlace::draw(QPainter& painter, const QPointF& at, const QPixmap& picture)
{
    drawAt(painter, at, picture);
}

} // namespace velquist
