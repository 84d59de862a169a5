#pragma once

namespace velquist {

// Why a jump could not reach the session's terminal, or stopped short of its tab.
enum class JumpNote {
    // The session's terminal is gone (its process, or the terminal its tmux session showed in).
    terminalClosed,
    // The session runs in no terminal of this desktop (an agent reached over ssh, a service).
    noTerminal,
    // The terminal came to the front, but it offers no way to choose the session's tab.
    tabNotChosen,
    // The terminal shows several windows and none of them could be told to be the session's.
    windowNotChosen,
    // The terminal's window did not come to the front (it has none this desktop can reach, or
    // the window manager kept it back).
    windowNotRaised,
    // gnome-terminal could not choose the session's tab or window: it offers the way to only while
    // its search integration is on.
    gnomeTerminalSearchOff,
};

} // namespace velquist
