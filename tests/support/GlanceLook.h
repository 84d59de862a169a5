#pragma once

#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"

#include <QThreadPool>
#include <chrono>

namespace velquist::test {

// The user looks for three seconds and a little more, past the glance's dwell: each second the
// watcher's pass (on Qt's global pool, against a real desktop) answers, then the clock moves on.
inline void lookForTheDwell(ManualScheduler& scheduler)
{
    using namespace std::chrono_literals;
    for (int second = 0; second <= 3; ++second) {
        QThreadPool::globalInstance()->waitForDone();
        settle(20ms);
        scheduler.advance(1s);
    }
    QThreadPool::globalInstance()->waitForDone();
    settle(20ms);
}

} // namespace velquist::test
