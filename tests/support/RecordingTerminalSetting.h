#pragma once

#include "Platform/TerminalSetting.h"

#include <atomic>

namespace velquist::test {

// A terminal setting whose state the test sets; notes each time it is turned on. Thread-safe, as
// the settings tab asks on a worker.
class RecordingTerminalSetting final : public TerminalSetting
{
  public:
    std::atomic<bool> off{true};
    // What turning it on does: turns it on, or fails.
    std::atomic<bool> turnOnWorks{true};
    std::atomic<int> turnedOn{0};

    bool isOff() const override { return off; }
    bool turnOn() override
    {
        ++turnedOn;
        if (turnOnWorks)
            off = false;
        return turnOnWorks;
    }
};

} // namespace velquist::test
