#pragma once

#include "Platform/AppRegistry.h"
#include "Platform/WindowSystem.h"
#include "Terminal/Tmux.h"

namespace velquist {

class SessionBus;

// What a terminal can tell of the tab in front of one of its windows. X11 knows no tabs: only the
// terminals that say it over the session bus, and those without tabs, tell anything. Blocks on the
// session bus and the window system: call it from a worker.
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

    // Without a bus, only the terminals without tabs tell anything.
    TerminalTabs(const WindowSystem& windows, SessionBus* bus);

    // Which tab `window` of `app` shows, for the session whose terminal variables are `env` (a tmux
    // session's: those of the client showing it).
    Front front(const RunningApp& app, const TerminalEnvironment& env, WindowId window) const;

  private:
    const WindowSystem& m_windows;
    SessionBus* m_bus;
};

} // namespace velquist
