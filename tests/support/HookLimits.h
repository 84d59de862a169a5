#pragma once

#include "Ingestion/HookSocketServer.h"

#include <chrono>

namespace velquist::test {

// Hook server limits for a test whose manual scheduler's time stands still: every event is handed
// over as it comes, with no gathering that would wait for time to move on.
inline HookServerLimits eachEventAsItComes()
{
    HookServerLimits limits;
    limits.gatherWindow = std::chrono::milliseconds(0);
    return limits;
}

} // namespace velquist::test
