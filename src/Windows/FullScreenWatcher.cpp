/*
 * Tracks which screens a full-screen window covers. `start` connects to the window system's
 * active-window and stacking signals, and those signals, like `start` itself, go through `refresh`
 * to `read`. `read` asks for the shown windows on a worker and takes the answer back on this
 * object's thread. Only one reading runs at a time: `m_readAgain` folds later requests into one
 * follow-up, `m_generation` lets `stop` drop a reading still out, and an unanswered reading
 * schedules up to `maxAsksAgain` retries. `apply` reduces an answer to screen ids through
 * `covered` and calls back only when that set changes.
 */
#include "Windows/FullScreenWatcher.h"

#include "Platform/ScreenPixels.h"
#include "Platform/WorkerTask.h"
#include "Windows/DisplayIdentity.h"

#include <utility>

namespace velquist {

FullScreenWatcher::FullScreenWatcher(WindowSystem& windows, const ScreenProvider& screens,
                                     std::function<void()> onChange, QThreadPool& workers,
                                     Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_windows(windows), m_screens(screens), m_onChange(std::move(onChange)),
      m_workers(workers), m_scheduler(scheduler)
{
}

FullScreenWatcher::~FullScreenWatcher()
{
    for (const auto& connection : m_connections)
        disconnect(connection);
}

void FullScreenWatcher::start()
{
    // Watching means holding connections, so a second start connects nothing twice.
    if (isWatching())
        return;
    // Registered before the first reading, whose callback may run a pass that starts us again.
    m_connections.push_back(connect(&m_windows, &WindowSystem::activeWindowChanged, this,
                                    &FullScreenWatcher::refresh, Qt::QueuedConnection));
    m_connections.push_back(connect(&m_windows, &WindowSystem::stackingChanged, this,
                                    &FullScreenWatcher::refresh, Qt::QueuedConnection));
    refresh();
}

void FullScreenWatcher::stop()
{
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_covered.clear();
    m_askAgain.cancel();
    // `m_reading` stays set until the worker answers, so a start right after this waits for that
    // reply and reads again through `m_readAgain`.
    m_asksAgain = 0;
    ++m_generation;
}

void FullScreenWatcher::refresh()
{
    // Something changed: a reading that went unanswered is asked again from the start.
    m_askAgain.cancel();
    m_asksAgain = 0;
    read();
}

void FullScreenWatcher::read()
{
    if (!isWatching())
        return;
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    runOnWorker<std::optional<std::vector<WindowInfo>>>(
        m_workers, this, [&windows = m_windows] { return windows.askShownWindows(); },
        [this, generation = m_generation](std::optional<std::vector<WindowInfo>> shown) {
            m_reading = false;
            const bool again = std::exchange(m_readAgain, false);
            if (generation == m_generation) {
                // No answer says nothing of the windows: the set stays as last answered.
                if (shown) {
                    m_asksAgain = 0;
                    apply(*shown);
                } else if (!again) {
                    askAgainLater();
                }
            }
            // What changed while the window system answered may not be in this reading.
            if (again)
                read();
        });
}

void FullScreenWatcher::askAgainLater()
{
    // Retries from the timer go through `read`, not `refresh`, so the count keeps climbing: ten
    // unanswered retries, about a second apart, end the asking until the next answer or change.
    if (m_asksAgain >= maxAsksAgain)
        return;
    ++m_asksAgain;
    m_askAgain = ScheduledTimer(m_scheduler, m_scheduler.schedule(askAgainAfter, [this] { read(); }));
}

void FullScreenWatcher::apply(const std::vector<WindowInfo>& shown)
{
    auto covered = FullScreenWatcher::covered(m_screens.screens(), shown);
    // The whole set is compared, so a reading that finds the same screens covered calls back
    // nothing.
    if (covered == m_covered)
        return;
    m_covered = std::move(covered);
    if (m_onChange)
        m_onChange();
}

std::set<std::string> FullScreenWatcher::covered(const std::vector<ScreenInfo>& screens,
                                                 const std::vector<WindowInfo>& windows)
{
    std::set<std::string> result;
    for (const ScreenInfo& screen : screens) {
        const auto id = DisplayIdentity::id(ScreenDescription::from(screen));
        // A screen without an identity can never be reported as covered.
        if (!id)
            continue;
        // Windows are measured in the server's pixels.
        const QRect inner = ScreenPixels::deviceGeometry(screen).adjusted(1, 1, -1, -1);
        for (const WindowInfo& window : windows) {
            if (window.frame.adjusted(-1, -1, 1, 1).contains(inner)) {
                result.insert(*id);
                // One covering window is enough for a screen.
                break;
            }
        }
    }
    return result;
}

} // namespace velquist
