/*
 * Reports how long the user has been idle, from the X screen-saver extension. refresh starts at
 * most one sample at a time on the worker pool. Its result and the monotonic time it arrived are
 * stored under m_sampleMutex. seconds adds the time elapsed since that arrival to the sample, and
 * sample reads synchronously for tests.
 */
#include "Platform/Linux/XScreenSaverIdle.h"

#include "Platform/WorkerTask.h"

#include <cstdlib>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace velquist {

XScreenSaverIdle::XScreenSaverIdle(std::string display, const Clock& clock, QThreadPool& workers,
                                   QObject* parent)
    : QObject(parent), m_clock(clock), m_link(std::make_shared<XcbLink>(std::move(display))),
      m_workers(workers)
{
    refresh();
}

XScreenSaverIdle::~XScreenSaverIdle() = default;

bool XScreenSaverIdle::canReadIdleTime() const
{
    return !m_link->hasFailed();
}

double XScreenSaverIdle::seconds() const
{
    std::lock_guard lock(m_sampleMutex);
    // Before the first sample arrives, or after a failed one, the idle time reads as 0.
    if (!m_idle)
        return 0;
    return *m_idle + std::chrono::duration<double>(m_clock.monotonic() - m_sampledAt).count();
}

void XScreenSaverIdle::refresh()
{
    // A sample already running, or no event dispatcher, means no new sample is started.
    if (m_link->hasFailed() || m_inFlight || !QAbstractEventDispatcher::instance())
        return;
    m_inFlight = true;
    runOnWorker<std::optional<double>>(
        m_workers, this, [link = m_link] { return sample(*link); },
        [this](std::optional<double> idle) {
            m_inFlight = false;
            std::lock_guard lock(m_sampleMutex);
            m_idle = idle;
            // The time is taken when the answer arrives, not when it was sampled, so the aged
            // value trails by the worker's delay.
            m_sampledAt = m_clock.monotonic();
        });
}

std::optional<double> XScreenSaverIdle::sample()
{
    return sample(*m_link);
}

std::optional<double> XScreenSaverIdle::sample(XcbLink& link)
{
    return link.query([&link](xcb_connection_t* connection, xcb_window_t root) -> std::optional<double> {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_screensaver_query_info_reply(connection,
                                                       xcb_screensaver_query_info(connection, root), &error);
        std::free(error);
        if (!reply) {
            // No screen-saver extension on this server.
            link.markFailed();
            return std::nullopt;
        }
        // For example, 2500 ms gives 2.5 seconds.
        const double idle = reply->ms_since_user_input / 1000.0;
        std::free(reply);
        return idle;
    });
}

} // namespace velquist
