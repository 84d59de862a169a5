/*
 * Drives callbacks along an easing curve. start subscribes to the ticker's frame period, and each
 * frame measures the time since m_start and passes the eased progress to onStep. Reaching the
 * duration ends in finish, which sends the curve's end value and then calls onDone.
 */
#include "UI/Kit/EasedRun.h"

namespace velquist {

EasedRun::EasedRun(ViewTicker& ticker) : m_ticker(ticker), m_start(ticker.clock().monotonic()) {}

void EasedRun::start(std::chrono::milliseconds duration, const QEasingCurve& curve,
                     std::function<void(double)> onStep, std::function<void()> onDone)
{
    // Stopping first drops the previous callbacks, so a replaced run's onDone never runs.
    stop();
    m_duration = std::max(duration, std::chrono::milliseconds(0));
    m_curve = curve;
    m_onStep = std::move(onStep);
    m_onDone = std::move(onDone);
    m_start = m_ticker.clock().monotonic();
    m_subscription = m_ticker.subscribe(
        ViewTicker::Period::frame, [this] { step(); }, [this] { finish(); });
}

void EasedRun::stop()
{
    m_subscription.reset();
    m_onStep = nullptr;
    m_onDone = nullptr;
}

void EasedRun::seek(std::chrono::milliseconds elapsed)
{
    if (!isRunning())
        return;
    // Moving the start back makes later frames keep measuring from the point sought.
    m_start = m_ticker.clock().monotonic() - elapsed;
    stepAt(elapsed);
}

void EasedRun::step()
{
    stepAt(m_ticker.clock().monotonic() - m_start);
}

void EasedRun::stepAt(std::chrono::nanoseconds elapsed)
{
    if (elapsed >= m_duration) {
        // The subscription is dropped before the last callbacks, so no frame steps again and
        // isRunning reads false inside them.
        m_subscription.reset();
        finish();
        return;
    }
    // Progress is elapsed time over the duration: 50 ms into a 200 ms run gives 0.25. A zero
    // duration ends on the first frame.
    const double progress = elapsed.count() <= 0 ? 0.0 : std::chrono::duration<double>(elapsed) / m_duration;
    m_onStep(m_curve.valueForProgress(progress));
}

void EasedRun::finish()
{
    // What runs last may start another run or drop the object that owns this one.
    auto onStep = std::move(m_onStep);
    auto onDone = std::move(m_onDone);
    m_onStep = nullptr;
    m_onDone = nullptr;
    if (onStep)
        onStep(m_curve.valueForProgress(1));
    if (onDone)
        onDone();
}

} // namespace velquist
