/*
 * Derives the panel's bar size and place and its open height from a screen. A real notch sets the
 * gap width and bar height; a reserved top bar sets the bar's top and height; otherwise the bar
 * borrows a notch height from another attached screen or falls back to a fixed height.
 */
#include "UI/NotchGeometry.h"

#include <algorithm>

namespace velquist {

ScreenTopEdge ScreenTopEdge::of(const ScreenInfo& screen)
{
    ScreenTopEdge edge;
    // A top bar that reserves room leaves the available area starting below the screen's top.
    edge.menuBarHeight = std::max(0, screen.availableGeometry.top() - screen.geometry.top());
    // A notch counts only with a top safe area and both auxiliary top areas; its gap is the screen
    // width minus those two areas.
    if (screen.safeAreaTop > 0 && screen.auxiliaryTopLeft && screen.auxiliaryTopRight)
        edge.notch =
            Notch{screen.safeAreaTop, qreal(screen.geometry.width() - screen.auxiliaryTopLeft->width() -
                                            screen.auxiliaryTopRight->width())};
    return edge;
}

NotchGeometry NotchGeometry::forScreen(const ScreenInfo& screen, const std::vector<ScreenInfo>& attached)
{
    NotchGeometry geometry = barFor(screen, attached);
    // A scaled screen can be short in desktop pixels (a 1080-pixel screen at 200 % is 540 tall).
    if (screen.geometry.height() > 0)
        geometry.maximumOpenHeight = std::clamp(screen.geometry.height() - geometry.barTop - kRoomBelow,
                                                geometry.barHeight, kMaximumOpenHeight);
    return geometry;
}

NotchGeometry NotchGeometry::barFor(const ScreenInfo& screen, const std::vector<ScreenInfo>& attached)
{
    NotchGeometry geometry;
    const ScreenTopEdge edge = ScreenTopEdge::of(screen);
    if (edge.notch) {
        geometry.hasRealNotch = true;
        geometry.centerGapWidth = edge.notch->gapWidth;
        geometry.barHeight = edge.notch->height;
        return geometry;
    }
    geometry.hasRealNotch = false;
    geometry.centerGapWidth = kGaplessWidth;
    if (edge.menuBarHeight > 0) {
        // As tall as the panel it hangs from.
        geometry.barTop = edge.menuBarHeight;
        geometry.barHeight = edge.menuBarHeight;
        return geometry;
    }
    // The first attached screen with a notch taller than 0 lends its height; the bar's top stays
    // as set.
    for (const ScreenInfo& other : attached) {
        const ScreenTopEdge otherEdge = ScreenTopEdge::of(other);
        if (otherEdge.notch && otherEdge.notch->height > 0) {
            geometry.barHeight = otherEdge.notch->height;
            return geometry;
        }
    }
    geometry.barHeight = kFallbackBarHeight;
    return geometry;
}

qreal NotchGeometry::openWidth() const
{
    return std::max(centerGapWidth + 2 * wingWidth, kMinimumOpenWidth);
}

} // namespace velquist
