/*
 * Maps display-server points in device pixels to desktop pixels. Both spaces share each screen's
 * origin, so toDesktop picks the screen nearest the point and scales the point's offset from that
 * origin.
 */
#include "Platform/ScreenPixels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquist::ScreenPixels {

QRect deviceGeometry(const ScreenInfo& screen)
{
    // A non-positive ratio counts as 1. A 1920x1080 screen at ratio 2 becomes 3840x2160 with the
    // same top-left.
    const qreal ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1;
    return QRect(screen.geometry.topLeft(), QSize(int(std::lround(screen.geometry.width() * ratio)),
                                                  int(std::lround(screen.geometry.height() * ratio))));
}

QPoint toDesktop(QPoint device, const std::vector<ScreenInfo>& screens)
{
    const ScreenInfo* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const ScreenInfo& screen : screens) {
        const QRect area = deviceGeometry(screen);
        // Zero inside the rectangle, otherwise the gap to its nearest edge. The strict < below
        // keeps the earliest screen on a tie.
        const qint64 dx = std::max({area.left() - device.x(), 0, device.x() - area.right()});
        const qint64 dy = std::max({area.top() - device.y(), 0, device.y() - area.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            best = &screen;
            bestDistance = distance;
        }
    }
    if (!best || best->devicePixelRatio <= 0)
        return device;
    const QPoint origin = best->geometry.topLeft();
    const QPointF offset = QPointF(device - origin) / best->devicePixelRatio;
    // Down, as Qt does: device pixel 3839 of a 2x screen is desktop pixel 1919, inside the screen.
    return origin + QPoint(int(std::floor(offset.x())), int(std::floor(offset.y())));
}

} // namespace velquist::ScreenPixels
