#pragma once

#include "Platform/AppRegistry.h"
#include "Platform/WindowSystem.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/TerminalTabs.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class SessionBus;

// qterminal's tabs as its process tells them on the session bus ("org.lxqt.QTerminal-<pid>"): its
// windows, each window's tabs in their order, the tab in front and the active window. It names no
// tab to its shells and offers no call that brings a tab forward, so the session's tab is found by
// a title marker written to its terminal device, read on the window, which shows the title of the
// tab in front; a window steps to its next tab by the key qterminal binds to that (Control+Page
// Down), which qterminal takes in its active window, and the bus says when the step is made. Where
// a window holds several tabs, each window is made the active one in turn (which names it on the
// bus) and a tabbed one stepped once round before the marker is written, for every tab's title:
// the session's tab gets its own title back afterwards (qterminal keeps no title stack). Windows
// of one tab are found by the marker alone, and one window of one tab needs none. Blocks on the
// bus and the window system: call it from a worker; one lookup at a time.
class QterminalTabs
{
  public:
    using Front = TerminalTabs::Front;

    // How long one step to the next tab may take to show on the bus.
    static constexpr std::chrono::milliseconds stepWait{500};
    static constexpr std::uint32_t pageDown = 0xff56;

    // `wait`: how long the marker is looked for.
    QterminalTabs(SessionBus& bus, AccessibleTabs::TitleWriter writer = AccessibleTabs::writeToDevice,
                  AccessibleTabs::MarkerSource markers = AccessibleTabs::randomMarker,
                  std::chrono::milliseconds wait = AccessibleTabs::markerWait);

    // The bus name of the qterminal process `pid`.
    static std::string service(pid_t pid);

    // Brings the tab on terminal device `tty` of `app` to the front of its window, and the window
    // through `windows`. True when the tab is in front and its window was asked to come.
    bool choose(const RunningApp& app, const std::string& tty, WindowSystem& windows);
    // `onlyTab` where every window of `app` holds one tab; unknown otherwise. Where a jump found the
    // session on `tty`: whether `window` shows its tab (`session`) or not (`other`).
    Front front(const RunningApp& app, const std::string& tty = {}, WindowId window = 0) const;

  private:
    struct BusWindow
    {
        std::string path;
        std::vector<std::string> tabs;
        std::string active;
    };
    // A window on the desktop, with what stepping round its tabs taught.
    struct Shown
    {
        WindowId id = 0;
        std::string title;
        // Its place in the bus's windows where it holds several tabs.
        std::optional<std::size_t> bus;
        // By tab path: the title each tab had.
        std::map<std::string, std::string> titles;
    };

    std::optional<std::vector<BusWindow>> busWindows(const std::string& service) const;
    // Steps `window` to its next tab; the bus window that moved, `known` brought up to date.
    std::optional<std::size_t> step(const std::string& service, WindowSystem& windows, WindowId window,
                                    std::vector<BusWindow>& known) const;

    // Where a jump found a session: its window, and in a window of several tabs, its tab there.
    struct Found
    {
        WindowId window = 0;
        std::string busWindow;
        std::string tab;
    };

    SessionBus& m_bus;
    mutable std::mutex m_mutex;
    // By qterminal process and terminal device.
    mutable std::map<std::pair<pid_t, std::string>, Found> m_found;
    AccessibleTabs::TitleWriter m_writer;
    AccessibleTabs::MarkerSource m_markers;
    std::chrono::milliseconds m_wait;
    std::mutex m_lookup;
};

} // namespace velquist
