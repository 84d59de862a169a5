#pragma once

#include "Platform/AppRegistry.h"
#include "Platform/WindowSystem.h"
#include "Terminal/Tmux.h"

#include <string_view>

namespace velquist {

class AccessibleTabs;
class QterminalTabs;
class SessionBus;

// What a terminal can tell of the tab in front of one of its windows. X11 knows no tabs: only the
// terminals that say it over the session bus or show their tabs in the accessibility tree, and
// those without tabs, tell anything. Blocks on the session bus, the accessibility tree and the
// window system: call it from a worker.
class TerminalTabs
{
  public:
    enum class Front {
        // The terminal says the session's tab is the window's current one.
        session,
        // The terminal says another tab is.
        other,
        // The window holds one tab (or the terminal has none): the window is the tab.
        onlyTab,
        unknown,
    };

    // Without a bus or a tree, only the terminals without tabs tell anything.
    // `qterminal`: the one the jump asks, which remembers the tabs it found; none: qterminal tells
    // only whether its windows hold one tab each.
    TerminalTabs(const WindowSystem& windows, SessionBus* bus, AccessibleTabs* accessible = nullptr,
                 QterminalTabs* qterminal = nullptr);

    // Which tab `window` of `app` shows, for the session whose terminal variables are `env` and
    // whose terminal device is `tty` (a tmux session's: those of the client showing it).
    Front front(const RunningApp& app, const TerminalEnvironment& env, WindowId window,
                const std::string& tty = {}) const;
    // Whether the session's tab, when `front` tells it is in front, is in front of the window asked
    // about (not merely in some window of the terminal): then the terminal need not name its window.
    static bool frontTellsWindow(const std::string& identifier);
    // The window of `app` that holds the session on terminal device `tty`, its tab made the
    // window's current one, where the accessibility tree tells it; none otherwise, and none for a
    // terminal that brings its window itself.
    std::optional<WindowId> windowOf(const RunningApp& app, const std::string& tty) const;

  private:
    static constexpr std::string_view kitty = "net.kovidgoyal.kitty";

    const WindowSystem& m_windows;
    SessionBus* m_bus;
    AccessibleTabs* m_accessible;
    QterminalTabs* m_qterminal;
};

} // namespace velquist
