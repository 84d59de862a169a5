/*
 * Draws only the parts of a pixmap that lie under each rectangle of a region. Each rectangle is
 * mapped to source pixels by the pixmap's whole-number density. At a fractional or zero density,
 * the whole pixmap is drawn instead.
 */
#include "UI/Kit/PiecewiseBlit.h"

#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <cmath>

namespace velquist {

void drawPiecewise(QPainter& painter, const QRegion& region, const QPixmap& picture)
{
    if (picture.isNull())
        return;
    const qreal ratio = picture.devicePixelRatio();
    const int scale = int(std::lround(ratio));
    // A picture at a fractional density would not cut along whole pixels.
    if (scale < 1 || ratio != qreal(scale)) {
        painter.drawPixmap(0, 0, picture);
        return;
    }
    const QRect bounds(QPoint(0, 0), picture.deviceIndependentSize().toSize());
    for (const QRect& rect : region) {
        const QRect part = rect & bounds;
        if (!part.isEmpty())
            painter.drawPixmap(part, picture, QRect(part.topLeft() * scale, part.size() * scale));
    }
}

} // namespace velquist
