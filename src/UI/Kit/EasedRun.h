#pragma once

#include "UI/Kit/ViewTicker.h"

#include <QEasingCurve>
#include <chrono>
#include <functional>

namespace velquist {

// One run along an easing curve over a fixed time, stepped by the view ticker's frame clock and
// timed by its clock: a fade, a slide, a growing outline. It holds a subscription only while it
// runs. Should the ticker go mid-run, the run ends where it was headed.
class EasedRun
{
  public:
    explicit EasedRun(ViewTicker& ticker);
    EasedRun(const EasedRun&) = delete;
    EasedRun& operator=(const EasedRun&) = delete;

    // Starts a run, replacing one under way (whose `onDone` does not run): `onStep` hears the eased
    // progress on each frame, the curve's end last, and `onDone` follows it.
    void start(std::chrono::milliseconds duration, const QEasingCurve& curve,
               std::function<void(double)> onStep, std::function<void()> onDone = {});
    // Ends a run where it is, without its last step or `onDone`.
    void stop();
    bool isRunning() const { return m_subscription.isActive(); }
    // Moves a run under way to `elapsed` into it, as if that much time had passed (for pictures and
    // measurements of a moment mid-run); at its length or past it the run ends.
    void seek(std::chrono::milliseconds elapsed);

  private:
    void step();
    void stepAt(std::chrono::nanoseconds elapsed);
    void finish();

    ViewTicker& m_ticker;
    std::chrono::milliseconds m_duration{0};
    QEasingCurve m_curve;
    std::function<void(double)> m_onStep;
    std::function<void()> m_onDone;
    Clock::Monotonic m_start;
    ViewTicker::Subscription m_subscription;
};

} // namespace velquist
