/*
 * Paces list refreshes: request schedules one refresh after delay(rows), and requests made while
 * one waits fold into it.
 */
#include "UI/RefreshPacer.h"

#include <algorithm>

namespace velquist {

std::chrono::milliseconds RefreshPacer::delay(std::size_t rows)
{
    // Rounded up, with at least one frame: 0 rows give 16 ms, and 120 rows give 3 frames, 48 ms.
    const std::size_t frames = std::max<std::size_t>(1, (rows + kRowsPerFrame - 1) / kRowsPerFrame);
    return kFrame * static_cast<long>(frames);
}

RefreshPacer::RefreshPacer(Scheduler* scheduler, std::function<void()> refresh)
    : m_scheduler(scheduler), m_refresh(std::move(refresh))
{
}

void RefreshPacer::request(std::size_t rows)
{
    if (!m_scheduler) {
        m_refresh();
        return;
    }
    if (m_frame.isActive())
        return;
    m_frame = ScheduledTimer(*m_scheduler, m_scheduler->schedule(delay(rows), [this] {
        // Cleared before the refresh runs, so a request made during it schedules a new one.
        m_frame = ScheduledTimer();
        m_refresh();
    }));
}

} // namespace velquist
