#pragma once

#include "Platform/AccessibilityTree.h"
#include "Platform/AppRegistry.h"
#include "Platform/Clock.h"
#include "Platform/WindowSystem.h"
#include "Terminal/TerminalTabs.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velquist {

// Which tab of a terminal holds a session, found through the accessibility tree for the terminals
// the catalog lists (`TerminalCatalog::tabsInAccessibilityTree`), whose tabs are there by name
// only. The session's terminal device is written one title naming a unique marker, the tab and
// window whose names carry it are the session's, and the title is put back at once: through the
// terminal's title stack (one write to push and name, one to pop), or where it keeps none by
// writing back the name the tab had. A marker never stays: the title is put back whether or not
// the tab was found. The agent's own title plays no part. Where a tab was found, it is remembered
// by its terminal device until it is gone; where it was not, it is looked for again later (see
// `retryFirst`). Blocks on the tree and the window system: call it from a worker; any thread.
class AccessibleTabs
{
  public:
    // Writes `bytes` to the terminal device `tty` ("pts/3" or "/dev/pts/3") in one write; false
    // when it could not.
    using TitleWriter = std::function<bool(const std::string& tty, std::string_view bytes)>;
    // A fresh marker, unique on this desktop.
    using MarkerSource = std::function<std::string()>;

    // How long the terminal may take to show the marker in the tree and on its window, on an idle
    // machine: stretched by the machine's load.
    static constexpr std::chrono::milliseconds markerWait{1500};
    static constexpr std::chrono::milliseconds markerPoll{10};
    // A marker not shown for this long is written again (see `locate`).
    static constexpr std::chrono::milliseconds markerRewrite{200};
    // A tab looked for in vain (its marker overwritten by a title the session wrote meanwhile, or
    // shown too late) is looked for again once the terminal's windows or the tabs in front of them
    // change, and otherwise after this long, doubled after each miss up to `retryLongest`.
    static constexpr std::chrono::milliseconds retryFirst{1000};
    static constexpr std::chrono::milliseconds retryLongest{60000};

    struct Place
    {
        AccessibleWindow window;
        // The tab in `window.tabs`; none where the window has no tab list (one tab).
        std::optional<int> tab;
        // The window on the desktop, known where the tab is (or was made) the one in front.
        std::optional<WindowId> desktopWindow;
    };

    using Front = TerminalTabs::Front;

    // `wait`: how long a marker is waited for on an idle machine (`markerWait`); `clock` times the
    // next look for a tab not found.
    AccessibleTabs(AccessibilityTree& tree, const Clock& clock, TitleWriter writer = writeToDevice,
                   MarkerSource markers = randomMarker, std::chrono::milliseconds wait = markerWait);

    static bool writeToDevice(const std::string& tty, std::string_view bytes);
    static std::string randomMarker();
    // The bytes that set a terminal's title to `title` (its control characters left out).
    static std::string titleSequence(std::string_view title);
    // The terminal device of process `pid` ("pts/3"); empty when it has none.
    static std::string terminalOf(pid_t pid);

    // Brings the tab on terminal device `tty` of `app` to the front, and its window through
    // `windows`. True when the tab is in front and its window was asked to come.
    bool choose(const RunningApp& app, const std::string& tty, WindowSystem& windows);

    // Whether the session on `tty` shows in `window` of `app`. A window of one tab needs no marker;
    // in a window of several, the session's tab is looked for once and then remembered. A tab not
    // found is looked for again once the windows or the tabs in front change, or its wait is over.
    Front front(const RunningApp& app, const std::string& tty, const WindowSystem& windows, WindowId window);

    // The session's tab and window, found by the marker; `select` brings the tab to the front first.
    std::optional<Place> locate(const RunningApp& app, const std::string& tty, const WindowSystem& windows,
                                bool select);

  private:
    struct Remembered
    {
        std::string tab;
        std::optional<WindowId> desktopWindow;
    };
    // A tab looked for in vain.
    struct Missed
    {
        // The windows and the tabs in front of them then.
        std::string frontTabs;
        Clock::Monotonic at;
        std::chrono::milliseconds retryAfter;
    };

    // Notes that the tab on `tty` was looked for in vain while `frontTabs` were in front, and when
    // to look again (`m_mutex` held).
    void missed(const std::string& tty, std::string frontTabs);

    AccessibilityTree& m_tree;
    const Clock& m_clock;
    TitleWriter m_writer;
    MarkerSource m_markers;
    std::chrono::milliseconds m_wait;
    // One lookup at a time: a second marker written while the first is up would be taken for the
    // title to put back.
    std::mutex m_lookup;
    std::mutex m_mutex;
    // By terminal device: where its tab was found, or nothing when it was looked for in vain.
    std::map<std::string, std::optional<Remembered>> m_found;
    // By terminal device, of a tab last looked for in vain.
    std::map<std::string, Missed> m_missed;
};

} // namespace velquist
