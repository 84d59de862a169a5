#pragma once

#include "Platform/ScreenProvider.h"

#include <optional>
#include <vector>

namespace velquist {

// The measured facts of a screen's top edge; window code compares screens by them.
struct ScreenTopEdge
{
    struct Notch
    {
        qreal height = 0;   // the top safe-area inset
        qreal gapWidth = 0; // the screen's width less both top areas beside the housing
        bool operator==(const Notch&) const = default;
    };

    // The height the desktop's own panel along the top takes (a top bar, a dock, a taskbar): the
    // work area's top less the screen's; 0 when it shows none.
    qreal menuBarHeight = 0;
    std::optional<Notch> notch;

    bool operator==(const ScreenTopEdge&) const = default;

    static ScreenTopEdge of(const ScreenInfo& screen);
};

// The layout numbers of one panel: the empty gap in the middle of the bar, the bar's height and the
// most either wing may take beside the gap.
struct NotchGeometry
{
    static constexpr qreal kWingWidth = 128;
    static constexpr qreal kGaplessWidth = 56; // the gap on screens without a housing
    static constexpr qreal kFallbackBarHeight = 32;
    static constexpr qreal kMinimumOpenWidth = 760;
    static constexpr qreal kMaximumOpenHeight = 560;
    // Kept free under the open notch, for its shadow, on a screen too short for the full height.
    static constexpr qreal kRoomBelow = 40;

    bool hasRealNotch = false;
    // How far below the screen's top edge the bar hangs: under the desktop's own top panel, which
    // keeps its clock and menus in the middle, never over it.
    qreal barTop = 0;
    qreal centerGapWidth = kGaplessWidth;
    qreal barHeight = kFallbackBarHeight;
    qreal wingWidth = kWingWidth;
    // The tallest the open notch may be on this screen: 560, less on a short screen (or under a
    // tall top panel).
    qreal maximumOpenHeight = kMaximumOpenHeight;

    bool operator==(const NotchGeometry&) const = default;

    // The geometry of `screen`; `attached` (in the desktop's order) lends a bar height from the first
    // screen with a housing when `screen` shows no top bar of its own.
    static NotchGeometry forScreen(const ScreenInfo& screen, const std::vector<ScreenInfo>& attached);

    // Width of the open panel: the bar with both wings, at least 760.
    qreal openWidth() const;

  private:
    static NotchGeometry barFor(const ScreenInfo& screen, const std::vector<ScreenInfo>& attached);
};

} // namespace velquist
