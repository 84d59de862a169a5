#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <optional>

namespace velquist::UsageDate {

// A reply's instant as a wall time, or none when the wall clock cannot hold it: its nanosecond
// count reaches only from 1677-09-21 to 2262-04-11, and converting anything outside that would
// overflow.
std::optional<Clock::WallTime> fromMilliseconds(std::int64_t sinceEpoch);
std::optional<Clock::WallTime> fromSeconds(std::int64_t sinceEpoch);

} // namespace velquist::UsageDate
