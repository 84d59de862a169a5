#pragma once

#include "Core/Scheduler.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace velquist {

// When the open list takes in its card list's changes: they gather for a frame for every
// `kRowsPerFrame` rows the list holds, so a list of a few dozen follows every frame, a list of
// thousands takes in its changes once or twice a second, and its work per second does not grow with
// the number of sessions. Without a scheduler every change is taken in at once.
class RefreshPacer
{
  public:
    static constexpr std::chrono::milliseconds kFrame{16};
    static constexpr std::size_t kRowsPerFrame = 50;
    // The wait before the next refresh of a list of `rows` rows.
    static std::chrono::milliseconds delay(std::size_t rows);

    RefreshPacer(Scheduler* scheduler, std::function<void()> refresh);

    // A change came to a list of `rows` rows: refreshes after delay(rows), unless one is waiting.
    void request(std::size_t rows);
    // The waiting refresh, if any, is not run.
    void cancel() { m_frame.cancel(); }

  private:
    Scheduler* m_scheduler;
    std::function<void()> m_refresh;
    ScheduledTimer m_frame;
};

} // namespace velquist
