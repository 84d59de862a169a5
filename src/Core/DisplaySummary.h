#pragma once

#include "Shared/AgentKind.h"

#include <array>

namespace velquist {

// What the collapsed bar and the character need of the displayed sessions, kept as counts so that
// reading it never walks the sessions.
struct DisplaySummary
{
    int displayed = 0;
    int asking = 0;
    int working = 0;
    // Per agent kind, in kind order: displayed sessions, and those waiting for the user (asking,
    // or finished and unseen).
    std::array<int, kAllAgentKinds.size()> perKind{};
    std::array<int, kAllAgentKinds.size()> waitingPerKind{};

    bool operator==(const DisplaySummary&) const = default;
};

} // namespace velquist
