#pragma once

// What the desktop tests under GNOME Shell on X11 share: the top bar's work area and leaving the
// overview GNOME starts in.

#include "support/HeadlessDesktop.h"
#include "support/XServer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquist::test {

// The top of the screen's work area as the desktop publishes it, or none before it has.
inline std::optional<int> workAreaTop(XServer& x)
{
    const std::string value = x.property(x.root(), x.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    if (value.size() < 16)
        return std::nullopt;
    return int(reinterpret_cast<const std::uint32_t*>(value.data())[1]);
}

// GNOME starts in its overview, which takes the pointer everywhere and shows no ordinary windows; a
// user leaves it first. True once the shell says it has.
inline bool leaveGnomeOverview(HeadlessDesktop& desktop)
{
    return desktop.leaveOverview();
}

} // namespace velquist::test
