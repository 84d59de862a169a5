#pragma once

#include "Platform/AccessibilityTree.h"

#include <map>
#include <memory>
#include <mutex>

namespace velquist {

class SessionBus;

// The accessibility tree over the desktop's accessibility bus: the session bus's `org.a11y.Bus`
// gives its address, and the applications on it answer the accessibility interfaces there. The
// bus is reached on first use and again after it went away.
class AtspiAccessibilityTree final : public AccessibilityTree
{
  public:
    explicit AtspiAccessibilityTree(SessionBus& sessionBus);
    ~AtspiAccessibilityTree() override;

    bool isAvailable() override;
    std::vector<AccessibleWindow> windowsOf(pid_t pid) override;
    bool selectTab(const AccessibleWindow& window, int index) override;

  private:
    // The accessibility bus, reached now if it was not; none where the desktop has none.
    SessionBus* bus();

    SessionBus& m_sessionBus;
    std::mutex m_mutex;
    std::unique_ptr<SessionBus> m_bus;
    // The process of each application's connection; a bus never gives a unique name twice.
    std::map<std::string, pid_t> m_pids;
};

} // namespace velquist
