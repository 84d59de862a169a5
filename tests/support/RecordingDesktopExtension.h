#pragma once

#include "Platform/DesktopExtension.h"

#include <atomic>

namespace velquist::test {

// A desktop extension whose state the test sets; notes each install. Thread-safe, as the settings
// tab asks on a worker.
class RecordingDesktopExtension final : public DesktopExtension
{
  public:
    std::atomic<bool> needed{true};
    std::atomic<bool> installed{false};
    // What an install does: turns it on, or fails.
    std::atomic<bool> installWorks{true};
    std::atomic<int> installs{0};

    bool isNeeded() const override { return needed; }
    bool isInstalled() const override { return installed; }
    bool install() override
    {
        ++installs;
        if (installWorks)
            installed = true;
        return installWorks;
    }
};

} // namespace velquist::test
