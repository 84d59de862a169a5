#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist {

// One page tab of a window's tab list: its name (a terminal's tab is named after its title) and
// whether it is the tab in front.
struct AccessibleTab
{
    // The tab's object on the accessibility bus; stays the same while the tab lives.
    std::string path;
    std::string name;
    bool selected = false;

    bool operator==(const AccessibleTab&) const = default;
};

// One top-level window of an application as the accessibility tree shows it: its title and, where
// it holds one, its page tab list. A window without one (a terminal that shows its tab bar only
// from the second tab on and builds it only then) holds one surface.
struct AccessibleWindow
{
    std::string name;
    // The application's name on the accessibility bus, and the page tab list's object path; empty
    // where the window has no tab list.
    std::string owner;
    std::string tabList;
    std::vector<AccessibleTab> tabs;

    bool operator==(const AccessibleWindow&) const = default;
};

// The desktop's accessibility tree, where toolkits show each window's widgets to assistive
// technologies. Applications register on it as they start, where the desktop runs its
// accessibility bus (GTK 3 always; Qt only while the bus says assistive technology is on).
// Calls block on other applications: call them from a worker; any thread.
class AccessibilityTree
{
  public:
    virtual ~AccessibilityTree() = default;

    // Whether the desktop has an accessibility bus at all.
    virtual bool isAvailable() = 0;
    // The top-level windows of the application that runs as `pid`, in the tree's order; none when
    // it did not register on the tree.
    virtual std::vector<AccessibleWindow> windowsOf(pid_t pid) = 0;
    // Brings tab `index` of `window`'s tab list to the front: through the list's selection where it
    // offers one, else the tab's own action (a click). True when the tab then reads as selected.
    virtual bool selectTab(const AccessibleWindow& window, int index) = 0;
};

} // namespace velquist
