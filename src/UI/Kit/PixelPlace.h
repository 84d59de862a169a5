#pragma once

#include <QPointF>

class QImage;
class QPainter;
class QPixmap;

namespace velquist {

// Where a point lands among the device pixels a painter reaches: the whole pixel it falls in and
// where within that pixel, to an eighth (finer than antialiasing shows). The widget's place in its
// window counts, which on a screen scaled by 125 % puts it between pixels. A picture made for the
// fraction and drawn at the whole pixel lands where painting there would, one pixel to a pixel, so
// the same picture serves every paint of a widget that stays put.
struct PixelPlace
{
    QPointF whole;
    QPointF fraction;

    static PixelPlace of(const QPainter& painter, const QPointF& logical);
    // Draws `picture`, made at the device's pixel ratio, with its top-left corner on the device
    // pixel `at`.
    static void draw(QPainter& painter, const QPointF& at, const QImage& picture);
    static void draw(QPainter& painter, const QPointF& at, const QPixmap& picture);
};

} // namespace velquist
