#pragma once

#include "Platform/AccessibilityTree.h"

namespace velquist {

// Where there is no accessibility bus (no session bus, a desktop without one): no window is on it.
class UnavailableAccessibilityTree final : public AccessibilityTree
{
  public:
    bool isAvailable() override { return false; }
    std::vector<AccessibleWindow> windowsOf(pid_t) override { return {}; }
    bool selectTab(const AccessibleWindow&, int) override { return false; }
};

} // namespace velquist
