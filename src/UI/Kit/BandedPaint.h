#pragma once

#include <QPainter>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velquist {

// Device lines per band: a band of an outline gives the engine fewer spans than the hundred or
// so that it hands to its thread pool.
inline constexpr int kBandDeviceLines = 8;

// Runs `paint` once for each band of a few lines of `area`, the painter clipped to that band.
//
// Qt's raster engine blends an antialiased outline span by span and hands any batch of more than
// about a hundred spans to its thread pool; a rounded box a hundred lines tall makes several such
// batches. Waking those threads and waiting for them costs more than the blending, and on a busy
// machine the painting thread waits for them to get a CPU. In bands the same pixels are blended
// on the painting thread.
template <typename Paint> void paintInBands(QPainter& painter, const QRect& area, Paint&& paint)
{
    // Bands cut along whole device pixels only under a whole-number scale and offset; any other
    // mapping would blend the lines at a band's edge twice or not at all.
    const QTransform mapping = painter.deviceTransform();
    const qreal scale = mapping.m11();
    const auto whole = [](qreal value) { return value == std::round(value); };
    if (mapping.type() > QTransform::TxScale || scale != mapping.m22() || scale < 1 || !whole(scale) ||
        !whole(mapping.dx()) || !whole(mapping.dy())) {
        paint();
        return;
    }
    const int lines = std::max(1, kBandDeviceLines / int(scale));
    for (int top = area.top(); top <= area.bottom(); top += lines) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(lines, area.bottom() + 1 - top)),
                            Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

} // namespace velquist
