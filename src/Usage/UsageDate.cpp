#include "Usage/UsageDate.h"

#include <chrono>

namespace velquist::UsageDate {

namespace {

template <typename Unit> std::optional<Clock::WallTime> within(std::int64_t count)
{
    // The bounds in the coarser unit, rounded toward zero, so the conversion below cannot leave
    // the wall clock's range.
    constexpr auto lowest = std::chrono::duration_cast<Unit>(Clock::WallTime::min().time_since_epoch());
    constexpr auto highest = std::chrono::duration_cast<Unit>(Clock::WallTime::max().time_since_epoch());
    if (count < lowest.count() || count > highest.count())
        return std::nullopt;
    return Clock::WallTime(std::chrono::duration_cast<Clock::WallTime::duration>(Unit(count)));
}

} // namespace

std::optional<Clock::WallTime> fromMilliseconds(std::int64_t sinceEpoch)
{
    return within<std::chrono::milliseconds>(sinceEpoch);
}

std::optional<Clock::WallTime> fromSeconds(std::int64_t sinceEpoch)
{
    return within<std::chrono::seconds>(sinceEpoch);
}

} // namespace velquist::UsageDate
