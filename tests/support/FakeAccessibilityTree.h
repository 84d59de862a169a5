#pragma once

#include "Platform/AccessibilityTree.h"

#include <functional>
#include <map>
#include <mutex>

namespace velquist::test {

// An accessibility tree holding what the test gives it; a tab chosen reads as selected in its
// window's list, and the test hears of it (a terminal then retitles its window).
class FakeAccessibilityTree final : public AccessibilityTree
{
  public:
    using Selected = std::function<void(const AccessibleWindow& window, int index)>;

    void setWindows(pid_t pid, std::vector<AccessibleWindow> windows)
    {
        std::lock_guard lock(m_mutex);
        m_windows[pid] = std::move(windows);
    }
    void setAvailable(bool available) { m_available = available; }
    void onSelect(Selected selected) { m_selected = std::move(selected); }
    // Each selectTab: the tab list's path and the index.
    std::vector<std::pair<std::string, int>> selections() const
    {
        std::lock_guard lock(m_mutex);
        return m_selections;
    }
    int lookups() const
    {
        std::lock_guard lock(m_mutex);
        return m_lookups;
    }

    bool isAvailable() override { return m_available; }
    std::vector<AccessibleWindow> windowsOf(pid_t pid) override
    {
        std::lock_guard lock(m_mutex);
        ++m_lookups;
        const auto found = m_windows.find(pid);
        return m_available && found != m_windows.end() ? found->second : std::vector<AccessibleWindow>{};
    }
    bool selectTab(const AccessibleWindow& window, int index) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_selections.emplace_back(window.tabList, index);
        }
        if (m_selected)
            m_selected(window, index);
        return m_available;
    }

  private:
    mutable std::mutex m_mutex;
    std::map<pid_t, std::vector<AccessibleWindow>> m_windows;
    std::vector<std::pair<std::string, int>> m_selections;
    Selected m_selected;
    int m_lookups = 0;
    bool m_available = true;
};

} // namespace velquist::test
